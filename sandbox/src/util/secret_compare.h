#pragma once
// Comparison of secrets (passwords, the admin token).
#include <string_view>

namespace tavrik::sandbox {

// Secrets of the same length are compared in a time that does not depend
// on their bytes, so that it does not tell how much of `given` matched; one
// of another length is refused without a comparison.
bool sameSecret(std::string_view given, std::string_view expected);

}  // namespace tavrik::sandbox
