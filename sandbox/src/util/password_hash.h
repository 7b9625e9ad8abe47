#pragma once
// Account passwords as the state file keeps them: salted and stretched, so
// that the file never holds a password in the clear.
#include <string>
#include <string_view>

namespace tavrik::sandbox {

// "pbkdf2-sha256:ITERATIONS:SALT:HASH", salt and hash in hexadecimal, with a
// new random salt.
std::string hashPassword(std::string_view password);

// True when `given` is the password the hash was made from; false for a
// hash in another form.
bool verifyPassword(std::string_view given, const std::string& hash);

}  // namespace tavrik::sandbox
