// Comparison of passwords and the admin token.
#include "util/secret_compare.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace tavrik::sandbox;
using namespace std::string_view_literals;

namespace {

TEST(SecretCompare, MatchesOnlyTheSameBytes) {
    struct Case {
        std::string_view given;
        std::string_view expected;
        bool same;
    };
    const Case cases[] = {
        {"demo1370", "demo1370", true},
        {"", "", true},
        {"demo1370", "demo1371", false},   // the last byte
        {"Demo1370", "demo1370", false},   // the first byte, letter case counts
        {"demo137", "demo1370", false},    // a prefix
        {"demo13700", "demo1370", false},  // one byte more
        {"", "demo1370", false},
        {"demo1370", "", false},
        // Bytes after a NUL count: the comparison is not of C strings.
        {"ab\0c"sv, "ab\0d"sv, false},
        {"ab\0c"sv, "ab\0c"sv, true},
        {"ab"sv, "ab\0"sv, false},
        {"\xff\x80"sv, "\xff\x80"sv, true},
        {"\xff\x80"sv, "\xff\x81"sv, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameSecret(c.given, c.expected), c.same) << '"' << c.given << "\" against \"" << c.expected << '"';
}

}  // namespace
