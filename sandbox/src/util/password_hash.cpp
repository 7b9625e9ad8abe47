/*
 * Makes and checks password hashes kept as one text of four fields with colons between them.
 * hashPassword draws a salt and derives the hash from it; verifyPassword splits the stored text,
 * derives again with the salt and round count found there, and compares the two. As the count
 * travels with each hash, a change of iterations leaves earlier hashes verifiable.
 */
#include "util/password_hash.h"

#include "util/random_text.h"
#include "util/secret_compare.h"
#include "util/text.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace tavrik::sandbox {
namespace {

// Enough to make guessing from a copied file slow, while a login (checked
// once, then remembered for the run) stays quick.
constexpr int iterations = 20000;
constexpr std::size_t saltBytes = 16;
constexpr std::size_t hashBytes = 32;
constexpr std::string_view scheme = "pbkdf2-sha256";

// The salt is fed in as its hexadecimal characters, not as the bytes they stand for, so 16 salt
// bytes count as 32 here.
std::string derive(std::string_view password, const std::string& saltHex, int rounds) {
    std::array<unsigned char, hashBytes> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(saltHex.data()), static_cast<int>(saltHex.size()),
                          rounds, EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("cannot hash a password");
    return hexText(out.data(), out.size());
}

}  // namespace

std::string hashPassword(std::string_view password) {
    const std::string saltHex = randomHex(saltBytes);
    return std::string(scheme) + ":" + std::to_string(iterations) + ":" + saltHex + ":" +
           derive(password, saltHex, iterations);
}

bool verifyPassword(std::string_view given, const std::string& hash) {
    std::vector<std::string_view> fields;
    std::string_view rest = hash;
    for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1))
        fields.push_back(rest.substr(0, colon));
    // The last field has no colon after it, so the loop leaves it over.
    fields.push_back(rest);
    if (fields.size() != 4 || fields[0] != scheme) return false;
    const auto rounds = parseInt64(fields[1]);
    // Keeps the count within int for the cast below and bounds the work of one check.
    if (!rounds || *rounds < 1 || *rounds > 10'000'000) return false;
    return sameSecret(derive(given, std::string(fields[2]), static_cast<int>(*rounds)), fields[3]);
}

}  // namespace tavrik::sandbox
