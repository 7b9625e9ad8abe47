#pragma once
// Comparison of secrets (passwords, the admin token).
#include <string_view>

namespace tavrik::sandbox {

// Compares every byte of `given`, so that the time taken does not tell how
// much of it matched.
bool sameSecret(std::string_view given, std::string_view expected);

}  // namespace tavrik::sandbox
