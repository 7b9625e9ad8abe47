/*
 * Hashes the bytes in one call to Nettle and spells the digest out as text.
 */
#include "sha256.h"

#include <nettle/sha2.h>

#include <cstdint>

std::string sha256Hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);

    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof digest);
    for (const std::uint8_t byte : digest) {
        // The high four bits come first: 0x3f becomes "3", then "f".
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}
