#pragma once
// A request the service refuses with a SOAP 1.1 fault (HTTP status 500).
#include <stdexcept>
#include <string>

namespace tavrik::sandbox {

class SoapFault : public std::runtime_error {
public:
    // code: the local part of a SOAP 1.1 fault code (Client, Server,
    // VersionMismatch); message: the faultstring.
    SoapFault(std::string code, const std::string& message) : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const noexcept { return code_; }

private:
    std::string code_;
};

}  // namespace tavrik::sandbox
