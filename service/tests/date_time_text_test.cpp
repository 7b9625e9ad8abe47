// The reading rules for date-time texts: components, quirks and error texts.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "error_cases.h"
#include "tavrik/errors.h"
#include "time/date_time_text.h"

namespace tavrik {
namespace {

struct Read {
    const char* text;
    int year, month, day, hour, minute, second;
    const char* fraction;
    long long offsetMinutes;
};

void PrintTo(const Read& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ReadsComponents : public ::testing::TestWithParam<Read> {};

TEST_P(ReadsComponents, AsTheRulesSay) {
    const Read& want = GetParam();
    const DateTimeComponents got = readDateTimeText(want.text);
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.minute, want.minute);
    EXPECT_EQ(got.second, want.second);
    EXPECT_EQ(got.fraction, want.fraction);
    EXPECT_EQ(got.offsetInMinutes(), want.offsetMinutes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadsComponents,
    ::testing::Values(
        Read{"", 0, 0, 0, 0, 0, 0, "", 0}, Read{"0001-01-01T00:00:00", 1, 1, 1, 0, 0, 0, "", 0},
        Read{"2024-05-01T14:03:07.045+03:30", 2024, 5, 1, 14, 3, 7, "045", 210},
        Read{"2024-05-01T10:00:00.1234567+03:30", 2024, 5, 1, 10, 0, 0, "1234567", 210},
        Read{"2024-05-01T10:00:00Z", 2024, 5, 1, 10, 0, 0, "", 0},
        Read{"2024-05-01T10:00:00-05:00", 2024, 5, 1, 10, 0, 0, "", -300},
        Read{"2024-05-01T10:00:00-03:30", 2024, 5, 1, 10, 0, 0, "", -210},
        // Without "T" the whole text is the date; time and offset are zero.
        Read{"2024-05-01", 2024, 5, 1, 0, 0, 0, "", 0}, Read{"2024-05-01+03:00", 2024, 5, 1, 0, 0, 0, "", 0},
        // Only the hour.
        Read{"2024-05-01T10", 2024, 5, 1, 10, 0, 0, "", 0},
        // A blank before the offset ends the reading: offset zero.
        Read{"2024-05-01T10:00:00 +03:30", 2024, 5, 1, 10, 0, 0, "", 0},
        // A leading "-" makes the year negative.
        Read{"-0044-03-15T12:00:00", -44, 3, 15, 12, 0, 0, "", 0}, Read{"-202-01-01", -202, 1, 1, 0, 0, 0, "", 0},
        // Month and day are optional; one digit is enough; text after them is disregarded.
        Read{"2024", 2024, 0, 0, 0, 0, 0, "", 0}, Read{"2024-", 2024, 0, 0, 0, 0, 0, "", 0},
        Read{"2024-5", 2024, 5, 0, 0, 0, 0, "", 0}, Read{"2024-5-", 2024, 5, 0, 0, 0, 0, "", 0},
        Read{"2024/05/01", 2024, 0, 0, 0, 0, 0, "", 0}, Read{"2024-05-01xyz", 2024, 5, 1, 0, 0, 0, "", 0},
        Read{"20240501", 20240501, 0, 0, 0, 0, 0, "", 0},
        // Ranges are not examined while reading.
        Read{"2024-13-01T00:00:00Z", 2024, 13, 1, 0, 0, 0, "", 0},
        Read{"2024-02-30T25:61:99", 2024, 2, 30, 25, 61, 99, "", 0},
        // On the last character the optional parts default: a trailing ":" or "." is disregarded.
        Read{"2024-05-01T10:", 2024, 5, 1, 10, 0, 0, "", 0}, Read{"2024-05-01T10:00:", 2024, 5, 1, 10, 0, 0, "", 0},
        Read{"2024-05-01T10:00:00.", 2024, 5, 1, 10, 0, 0, "", 0}, Read{"2024-05-01T10Z", 2024, 5, 1, 10, 0, 0, "", 0},
        Read{"2024-05-01T10:00Z", 2024, 5, 1, 10, 0, 0, "", 0},
        // Seconds and fraction are each optional.
        Read{"2024-05-01T10:00.5", 2024, 5, 1, 10, 0, 0, "5", 0},
        Read{"2024-05-01T10:00+01:00", 2024, 5, 1, 10, 0, 0, "", 60},
        // The offset's hours are the whole run of digits; minutes need ":".
        Read{"2024-05-01T10:00:00+03", 2024, 5, 1, 10, 0, 0, "", 180},
        Read{"2024-05-01T10:00:00+0330", 2024, 5, 1, 10, 0, 0, "", 330 * 60},
        Read{"2024-05-01T10:00:00+03:", 2024, 5, 1, 10, 0, 0, "", 180},
        Read{"2024-05-01T10:00:00+03:30junk", 2024, 5, 1, 10, 0, 0, "", 210},
        // Only the first capital T splits.
        Read{"2024-05-01T10:00:00T11", 2024, 5, 1, 10, 0, 0, "", 0},
        // The longest runs an int holds.
        Read{"2147483647-1-1", std::numeric_limits<int>::max(), 1, 1, 0, 0, 0, "", 0},
        Read{"2024-05-01T10:00:00+2147483647:2147483647", 2024, 5, 1, 10, 0, 0, "",
             std::numeric_limits<int>::max() * 61LL}));

class RejectsText : public ::testing::TestWithParam<TextAndMessage> {};

TEST_P(RejectsText, WithTheExactMessage) {
    EXPECT_EQ(messageOf([] { readDateTimeText(GetParam().text); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RejectsText,
    ::testing::Values(
        // The date part is named without its leading "-".
        TextAndMessage{"T10:00:00", "Invalid date string: "},
        // A number too long for an int is never held at another value.
        TextAndMessage{"99999999999-1-1", "Invalid date string: 99999999999-1-1"},
        TextAndMessage{"-2147483648-1-1", "Invalid date string: 2147483648-1-1"},
        TextAndMessage{"2024-1-99999999999", "Invalid date string: 2024-1-99999999999"},
        TextAndMessage{"2024-1-1T99999999999", "Invalid time string: 99999999999"},
        TextAndMessage{"2024-1-1T10:00:00.5+2147483648", "Invalid time string: 10:00:00.5+2147483648"},
        TextAndMessage{"2024-1-1T10:00+03:2147483648", "Hour Offset portion of time invalid"},
        TextAndMessage{"-", "Invalid date string: "}, TextAndMessage{"202", "Invalid date string: 202"},
        TextAndMessage{"-202", "Invalid date string: 202"},
        TextAndMessage{"x2024-05-01", "Invalid date string: x2024-05-01"},
        TextAndMessage{"--2024-05-01", "Invalid date string: -2024-05-01"},
        TextAndMessage{"2024-x5-01T10:00:00", "Invalid date string: 2024-x5-01"},
        TextAndMessage{"2024-05-x1", "Invalid date string: 2024-05-x1"},
        TextAndMessage{"2024--05", "Invalid date string: 2024--05"},
        // The time part is named whole.
        TextAndMessage{"2024-05-01T", "Invalid time string: "},
        TextAndMessage{"2024-05-01Tx", "Invalid time string: x"},
        TextAndMessage{"2024-05-01T:10", "Invalid time string: :10"},
        TextAndMessage{"2024-05-01T10+03:00", "Invalid time string: 10+03:00"},
        TextAndMessage{"2024-05-01T10 00", "Invalid time string: 10 00"},
        TextAndMessage{"2024-05-01T10:x0", "Invalid time string: 10:x0"},
        TextAndMessage{"2024-05-01T10:00:x0", "Invalid time string: 10:00:x0"},
        TextAndMessage{"2024-05-01T10:00:00.x", "Invalid time string: 10:00:00.x"},
        TextAndMessage{"2024-05-01T10:00:00+x", "Invalid time string: 10:00:00+x"},
        // The offset sign is looked for even on the last character.
        TextAndMessage{"2024-05-01T10+", "Invalid time string: 10+"},
        TextAndMessage{"2024-05-01T10:00:00-", "Invalid time string: 10:00:00-"},
        TextAndMessage{"2024-05-01T10:00:00+03:x", "Hour Offset portion of time invalid"},
        TextAndMessage{"2024-05-01T10:00:00-03::", "Hour Offset portion of time invalid"}));

// The reader is total: every short byte string reads or raises Error.
TEST(ReadDateTimeTextTotal, EveryTwoAndThreeByteStringOfTheAlphabet) {
    const std::string alphabet = std::string("0T-:.+Z x\xff", 10) + '\0';
    int read = 0, rejected = 0;
    for (char a : alphabet)
        for (char b : alphabet)
            for (char c : alphabet)
                for (const std::string& text : {std::string{a, b}, std::string{a, b, c}, "2024-" + std::string{a, b, c},
                                                "2024T1" + std::string{a, b, c}}) {
                    try {
                        readDateTimeText(text);
                        ++read;
                    } catch (const Error&) {
                        ++rejected;
                    }
                }
    EXPECT_GT(read, 0);
    EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace tavrik
