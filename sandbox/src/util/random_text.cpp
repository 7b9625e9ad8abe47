/*
 * Writes bytes as lowercase hexadecimal, two characters each, and draws random bytes from OpenSSL
 * to be written the same way.
 */
#include "util/random_text.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace tavrik::sandbox {

std::string hexText(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // The upper four bits come first: 0xa7 gives 'a', then '7'.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string randomHex(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the system's random source failed");
    return hexText(bytes.data(), bytes.size());
}

}  // namespace tavrik::sandbox
