#include <gtest/gtest.h>

#include <string>

#include "error_text.h"

namespace {

TEST(ErrorBoxText, AppendsAPeriodOnlyAfterACharacterAboveThePeriod) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Not found", "Not found."},
        {"Done.", "Done."},
        {"Trailing space ", "Trailing space "},
        {"", ""},
        {"Code 7", "Code 7."},   // '7' is above '.'
        {"Path /", "Path /."},   // '/' is U+002F
        {"Minus -", "Minus -"},  // '-' is U+002D
        {"پیام", "پیام."},
        {"Ends in a line break\n", "Ends in a line break\n"},
        // A byte outside any character is shown as the replacement character.
        {"bad \xFF", "bad \uFFFD."},
        {"cut \xE2\x82", "cut \uFFFD\uFFFD."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorBoxText(c.message), c.shown) << c.message;
}

TEST(ErrorBoxText, CutsAMessageBeyondTheCapAndEndsItInAnEllipsis) {
    const std::string atCap(kErrorMessageCap, 'a');
    EXPECT_EQ(errorBoxText(atCap), atCap + ".");
    EXPECT_EQ(boundedMessage(atCap), atCap);
    const std::string ellipsis = "\u2026";
    EXPECT_EQ(errorBoxText(atCap + "bc"), atCap + ellipsis);
    EXPECT_EQ(boundedMessage(atCap + "."), atCap + ellipsis);
    // A character outside the basic plane is kept whole or left out whole.
    const std::string face = "\xF0\x9F\x98\x80";
    const std::string straddling = atCap.substr(0, kErrorMessageCap - 1) + face + "b";
    EXPECT_EQ(errorBoxText(straddling), atCap.substr(0, kErrorMessageCap - 1) + ellipsis);
    // The cap counts UTF-16 units, not bytes: 4000 two-byte letters fit.
    std::string wide;
    for (std::size_t i = 0; i < kErrorMessageCap; ++i) wide += "\u067e";
    EXPECT_EQ(boundedMessage(wide), wide);
    EXPECT_EQ(boundedMessage(wide + "z"), wide + ellipsis);
    // Each stray byte is one unit.
    EXPECT_EQ(boundedMessage(std::string(kErrorMessageCap, '\x80')).size(), kErrorMessageCap * 3);
}

}  // namespace
