#pragma once
// Bytes as hexadecimal text, and random ones from the system's source (for
// salts and tokens).
#include <cstddef>
#include <string>

namespace tavrik::sandbox {

std::string hexText(const unsigned char* bytes, std::size_t size);

// `size` random bytes in hexadecimal; throws std::runtime_error when the
// random source fails.
std::string randomHex(std::size_t size);

}  // namespace tavrik::sandbox
