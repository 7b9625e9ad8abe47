// The SHA-256 digest that names the kept copies of descriptions. It comes
// from Nettle, which libcurl's chain already loads, rather than libcrypto:
// OpenSSL's first digest in a process builds its table of every algorithm's
// names first, which costs a short command more than the rest of its cache
// work together.
#pragma once

#include <string>
#include <string_view>

// The digest of the bytes, in 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
