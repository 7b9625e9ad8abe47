// The UTF-16 count and the replacement of ill-formed bytes, checked against
// Qt's own UTF-8 decoder: the window reads every text through it, and the
// command-line client counted SMS parts with it before it dropped Qt.
#include <gtest/gtest.h>

#include <QString>
#include <random>
#include <string>

#include "utf8_text.h"

namespace {

std::size_t qtLength(const std::string& text) {
    return std::size_t(QString::fromUtf8(text.data(), qsizetype(text.size())).size());
}

std::string qtWellFormed(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
}

TEST(Utf8Text, CountsUtf16UnitsAndOneReplacementPerIllFormedByte) {
    const struct {
        const char* text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\u067e\u06cc\u0627\u0645", 4},  // two-byte letters
        {"\u20ac", 1},                    // three bytes
        {"\xF0\x9F\x98\x80", 2},          // outside the basic plane: a surrogate pair
        {"a\xFF"
         "b",
         3},                          // a byte no character starts with
        {"\x80\xBF", 2},              // stray continuation bytes
        {"\xE2\x82", 2},              // a character cut short
        {"\xE2\x28\xA1", 3},          // a continuation missing in the middle
        {"\xC0\x80", 2},              // an overlong form
        {"\xE0\x80\x80", 3},          // an overlong form of three bytes
        {"\xED\xA0\x80", 3},          // a surrogate
        {"\xF4\x90\x80\x80", 4},      // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", 5},  // a five-byte form
        {"\xEF\xBF\xBD", 1},          // a replacement character sent as such
        {"x\xEF\xBB\xBFy", 3},        // a byte order mark inside the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(utf16Length(c.text), qtLength(c.text)) << c.text;
        EXPECT_EQ(wellFormedUtf8(c.text), qtWellFormed(c.text)) << c.text;
    }
}

// A leading byte order mark is a character of the text: it travels, so it
// takes a unit, where Qt's decoder drops it.
TEST(Utf8Text, CountsALeadingByteOrderMark) {
    EXPECT_EQ(utf16Length("\xEF\xBB\xBF"
                          "ab"),
              3u);
    EXPECT_EQ(wellFormedUtf8("\xEF\xBB\xBF"
                             "ab"),
              "\xEF\xBB\xBF"
              "ab");
}

// Random byte strings weighted towards the bytes that start, continue or
// break a sequence, compared with Qt's decoder.
TEST(Utf8Text, AgreesWithQtsDecoderOnRandomBytes) {
    const unsigned char edges[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                   0xDF, 0xE0, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFE, 0xFF};
    std::mt19937 random(1370);
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        const int length = int(random() % 9);
        for (int i = 0; i < length; ++i)
            text += random() % 3 == 0 ? char(random() % 256) : char(edges[random() % sizeof edges]);
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) continue;  // the mark Qt drops, above
        ASSERT_EQ(utf16Length(text), qtLength(text)) << testing::PrintToString(text);
        ASSERT_EQ(wellFormedUtf8(text), qtWellFormed(text)) << testing::PrintToString(text);
    }
}

}  // namespace
