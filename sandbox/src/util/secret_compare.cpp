#include "util/secret_compare.h"

#include <cstddef>

namespace tavrik::sandbox {

bool sameSecret(std::string_view given, std::string_view expected) {
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |=
            static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
    return difference == 0;
}

}  // namespace tavrik::sandbox
