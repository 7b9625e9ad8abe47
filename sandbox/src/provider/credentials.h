#pragma once
// The security element of a request; absent members have no value.
#include <optional>
#include <stdexcept>
#include <string>

namespace tavrik::sandbox {

struct Credentials {
    std::optional<std::string> username;
    std::optional<std::string> password;
};

// A wrong user name or password on an account operation. The message names
// neither, so that no password reaches a reply or a log.
class LoginFailed : public std::runtime_error {
public:
    LoginFailed() : std::runtime_error("The user name or password is incorrect.") {}
};

}  // namespace tavrik::sandbox
