#include "util/secret_compare.h"

#include <openssl/crypto.h>

namespace tavrik::sandbox {

bool sameSecret(std::string_view given, std::string_view expected) {
    // A secret of another length is refused at once: that tells its length,
    // never its content.
    if (given.size() != expected.size()) return false;
    return CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace tavrik::sandbox
