// Date-time texts, recipient numbers, message parts and the accounts file.
#include "provider/accounts_file.h"
#include "provider/message_parts.h"
#include "provider/recipient_number.h"
#include "time/date_time_text.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tavrik::sandbox;
using namespace std::chrono;

namespace {

// Builds an expected instant straight from calendar fields taken as UTC, without the parser under
// test: 2024, 5, 1, 10, 33, 7, 45 gives 10:33:07.045 on 1 May.
sys_time<milliseconds> utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(DateTimeText, ReadsFractionsAndOffsets) {
    // One instant written three ways: 14:03 less 3:30 and 05:33 plus 5:00 both come to 10:33 UTC,
    // so an offset applied with the wrong sign shows up here.
    const auto expected = utc(2024, 5, 1, 10, 33, 7, 45);
    EXPECT_EQ(parseDateTime("2024-05-01T14:03:07.045+03:30"), expected);
    EXPECT_EQ(parseDateTime("2024-05-01T10:33:07.045Z"), expected);
    // Digits past the third are accepted, and 45.1234 ms reads as 45 ms.
    EXPECT_EQ(parseDateTime("2024-05-01T05:33:07.0451234-05:00"), expected);
    // Fraction digits count from the decimal point, so .04 is 40 ms and not 4 ms.
    EXPECT_EQ(parseDateTime("2024-05-01T10:33:07.04Z"), utc(2024, 5, 1, 10, 33, 7, 40));
    // Seconds may be left out and then count as zero.
    EXPECT_EQ(parseDateTime("2024-05-01T10:33Z"), utc(2024, 5, 1, 10, 33, 0));
}

TEST(DateTimeText, ReadsTextsWithoutOffsetAsLocalTime) {
    setenv("TZ", "Asia/Tehran", 1);
    // The C library rereads TZ here; without the call the conversion could go on using the zone it
    // had before. The variable belongs to the whole process, so the UTC set further down also
    // holds for tests that run after this one.
    tzset();
    // Noon in Tehran at +03:30 is 08:30 UTC, and formatting that instant must bring back the same
    // local time with its offset.
    EXPECT_EQ(parseDateTime("2024-01-10T12:00:00"), utc(2024, 1, 10, 8, 30, 0));
    EXPECT_EQ(formatLocalDateTime(utc(2024, 1, 10, 8, 30, 0, 5)), "2024-01-10T12:00:00.005+03:30");
    setenv("TZ", "UTC", 1);
    tzset();
    // Milliseconds are written with three digits even when zero, and a zero offset is written as
    // Z, not as +00:00.
    EXPECT_EQ(formatLocalDateTime(utc(2024, 1, 10, 8, 30, 0)), "2024-01-10T08:30:00.000Z");
}

TEST(DateTimeText, RefusesMalformedTexts) {
    // Among the faults: a one-digit month, month 13, 30 February, a time without minutes, hour 25,
    // a decimal point with no digits, an offset without its colon, a space before the offset and
    // text after the Z.
    for (const char* text : {"", "2024-5-01", "2024-13-01T00:00:00Z", "2024-02-30", "2024-05-01T10",
                             "2024-05-01T25:00:00Z", "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00+0330",
                             "2024-05-01T10:00:00 +03:30", "2024-05-01T10:00:00Zjunk"}) {
        EXPECT_THROW(parseDateTime(text), std::invalid_argument) << text;
    }
}

// The normal form is ten digits starting with 9; a leading 0, 98, +98 or 0098 is removed to reach
// it, so one phone written in five ways compares equal.
TEST(RecipientNumber, AcceptsMobileNumbersInEveryPrefixForm) {
    for (const char* text : {"09121234567", "9121234567", "989121234567", "+989121234567", "00989121234567"})
        EXPECT_EQ(normalizeMobileNumber(text), std::optional<std::string>("9121234567")) << text;
    // The number ending in x has ten characters after +98, so a length check alone would let it
    // through. The landline 02188776655 also leaves ten characters after its 0, but they start
    // with 2.
    for (const char* text : {"", "0912123456", "091212345678", "02188776655", "+98912123456x", "0912 123 4567",
                             "8121234567", "+19121234567"})
        EXPECT_FALSE(normalizeMobileNumber(text).has_value()) << text;
}

// A seven-bit text holds 160 characters in one part and 153 in each of several; a UCS-2 text holds
// 70 units, or 67 in each of several. So 306 letters fill two parts exactly, and one more needs a
// third.
TEST(MessageParts, CountsSevenBitAndUcs2Texts) {
    struct Case {
        std::string text;
        std::size_t parts;
    };
    const std::string persianLetter = "\xD8\xB3";  // one UTF-16 unit
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    std::string persian70, persian71;
    for (int i = 0; i < 70; ++i) persian70 += persianLetter;
    persian71 = persian70 + persianLetter;
    // One character outside the seven-bit set moves the whole text to UCS-2: 159 letters and a
    // Persian one are 160 units, more than 2 x 67 = 134, hence three parts where 160 plain letters
    // take one. An empty text has no parts.
    const Case cases[] = {
        {"", 0},
        {std::string(160, 'a'), 1},
        {std::string(161, 'a'), 2},
        {std::string(306, 'a'), 2},
        {std::string(307, 'a'), 3},
        {persian70, 1},
        {persian71, 2},
        {std::string(69, 'a') + emoji, 2},           // 71 units
        {std::string(159, 'a') + persianLetter, 3},  // 160 units of UCS-2
    };
    // The failure text gives the size in bytes, so the 70 Persian letters show up as 140.
    for (const auto& c : cases) EXPECT_EQ(messageParts(c.text), c.parts) << c.text.size();
}

TEST(TextUtil, ParsesFull64BitIntegers) {
    // Blanks around the number are ignored, and both ends of the 64-bit range must be reachable.
    EXPECT_EQ(parseInt64(" 9223372036854775807 "), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(parseInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parseInt64("+4294967296"), 4294967296LL);
    // The second text is one above the maximum and must be refused, not wrapped or clamped. A sign
    // may appear once and needs digits after it.
    for (const char* text : {"", "9223372036854775808", "12a", "+-1", "--1", "1.0", "+"})
        EXPECT_FALSE(parseInt64(text).has_value()) << text;
}

TEST(AccountsFile, ReadsAccountBlocks) {
    // The password line is split at its first equals sign and trimmed, giving "p = q". The second
    // block shows that an empty password is valid as long as its line is present, and that
    // settings left out fall back to zero credit and no sender numbers.
    std::istringstream in(
        "# two accounts\n"
        "[account]\n"
        "username = shop\n"
        "password = p = q \n"
        "credit = 500\n"
        "discount_credit = 20\n"
        "panel_expire_date = 2027-01-01T00:00:00+03:30\n"
        "sender_numbers = 1000111, 3000222\n"
        "\n"
        "[account]\n"
        "username = empty\n"
        "password =\n");
    const auto accounts = readAccounts(in);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].username, "shop");
    EXPECT_EQ(accounts[0].password, "p = q");
    EXPECT_EQ(accounts[0].credit, 500);
    EXPECT_EQ(accounts[0].discountCredit, 20);
    EXPECT_EQ(accounts[0].panelExpireDate, "2027-01-01T00:00:00+03:30");
    EXPECT_EQ(accounts[0].senderNumbers, (std::vector<std::string>{"1000111", "3000222"}));
    EXPECT_EQ(accounts[1].password, "");
    EXPECT_EQ(accounts[1].credit, 0);
    EXPECT_TRUE(accounts[1].senderNumbers.empty());
}

TEST(AccountsFile, ReadsScenarioSettings) {
    // Switches accept yes as well as False with a capital. The range 22-7 runs over midnight, so a
    // start greater than its end is valid, and a disabled number still stands in the sender list.
    std::istringstream in(
        "[account]\n"
        "username = shop\n"
        "password = x\n"
        "sender_numbers = 1000111, 3000222\n"
        "disabled_sender_numbers = 3000222\n"
        "panel_blocked = yes\n"
        "site_updating = False\n"
        "forbidden_hours = 22-7\n"
        "[account]\n"
        "username = plain\n"
        "password = y\n");
    const auto accounts = readAccounts(in);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].disabledSenderNumbers, std::vector<std::string>{"3000222"});
    EXPECT_TRUE(accounts[0].panelBlocked);
    EXPECT_FALSE(accounts[0].siteUpdating);
    EXPECT_EQ(accounts[0].forbiddenHours, (ForbiddenHours{22, 7}));
    // The second block sets none of these, so both switches must be off and the forbidden hours
    // must be unset.
    EXPECT_FALSE(accounts[1].panelBlocked || accounts[1].siteUpdating || accounts[1].forbiddenHours);
}

TEST(AccountsFile, RefusesBrokenFilesWithoutQuotingPasswords) {
    // Each text breaks one rule, among them: no account at all, a setting before the first block,
    // a missing user name or password, an unknown setting, a repeated user name, hours that start
    // and end alike, a disabled number absent from the sender list, and a trailing comma.
    const char* files[] = {
        "",
        "username = a\n",
        "[account]\npassword = hunter2\n",
        "[account]\nusername = a\n",
        "[account]\nusername = a\npassword = hunter2\ncredit = -1\n",
        "[account]\nusername = a\npassword = hunter2\ncredit = lots\n",
        "[account]\nusername = a\npassword = hunter2\npanel_expire_date = soon\n",
        "[account]\nusername = a\npassword = hunter2\ncolour = red\n",
        "[account]\nusername = a\npassword = hunter2\n[account]\nusername = a\npassword = hunter2\n",
        "[account]\nusername = a\npassword hunter2\n",
        "[account]\nusername = a\npassword = hunter2\npanel_blocked = maybe\n",
        "[account]\nusername = a\npassword = hunter2\nforbidden_hours = 8-8\n",
        "[account]\nusername = a\npassword = hunter2\nforbidden_hours = 22\n",
        "[account]\nusername = a\npassword = hunter2\nforbidden_hours = 3-25\n",
        "[account]\nusername = a\npassword = hunter2\nsender_numbers = 1\ndisabled_sender_numbers = 2\n",
        "[account]\nusername = a\npassword = hunter2\nsender_numbers = 1000111, 3000222 ,\n",
    };
    for (const char* text : files) {
        std::istringstream in(text);
        try {
            readAccounts(in);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& error) {
            // The message may end up in a log, so the password must not appear in it. The line
            // "password hunter2" is the hard case: it has no equals sign, and quoting the faulty
            // line would reveal the secret.
            EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
        }
    }
}

// What a refused accounts file is refused with; "accepted" when it is not.
template <class Read> std::string refusalOf(Read read) {
    // Only runtime_error counts as a refusal; another exception type passes through and fails the
    // calling test.
    try {
        read();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "accepted";
}

// The example in the README, as its reader would copy it.
std::string readmeAccountsExample() {
    std::ifstream readme(TAVRIK_SANDBOX_README);
    std::string line, example;
    bool inSection = false;
    while (std::getline(readme, line)) {
        // Each second-level heading sets the flag anew, so the next section switches it off. A
        // deeper heading starts with "###", does not match, and leaves the flag alone.
        if (line.rfind("## ", 0) == 0) inSection = line == "## The accounts file";
        if (!inSection) continue;
        // Four leading spaces mark a Markdown code line; they are cut off, as a reader copying the
        // block would not have them.
        if (line.rfind("    ", 0) == 0) {
            example += line.substr(4) + "\n";
        } else if (!line.empty() && !example.empty()) {
            // The first unindented text after the example ends it, so later code blocks in the
            // section are not joined on.
            break;
        } else if (!example.empty()) {
            // Blank lines are kept once the example has begun, and those before it are skipped.
            example += "\n";
        }
    }
    return example;
}

TEST(AccountsFile, TheReadmeExampleLoadsAsWritten) {
    const std::string example = readmeAccountsExample();
    // An unreadable README or a renamed heading yields an empty example; stopping here shows that
    // cause instead of a parser error.
    ASSERT_NE(example.find("[account]"), std::string::npos);
    std::istringstream in(example);
    const auto accounts = readAccounts(in);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].username, "shop");
    EXPECT_EQ(accounts[0].credit, 500);
    EXPECT_EQ(accounts[0].senderNumbers, (std::vector<std::string>{"10002000", "30002000"}));
    EXPECT_EQ(accounts[1].username, "broke");
}

TEST(AccountsFile, ReadsInlineCommentsAndAByteOrderMark) {
    // A '#' opens a comment at the start of a line or after a space or tab, so "pa#ss" stays whole
    // while the text after the next '#' is dropped. The three marker bytes must not become part of
    // the first line's content.
    std::istringstream in(
        "\xEF\xBB\xBF# exported by an editor that writes a byte-order mark\n"
        "[account]   # the first\n"
        "username = shop\t# tab before the comment\n"
        "password = pa#ss # a '#' inside a value stays\n"
        "credit = 5 #\n");
    const auto accounts = readAccounts(in);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].username, "shop");
    EXPECT_EQ(accounts[0].password, "pa#ss");
    EXPECT_EQ(accounts[0].credit, 5);
}

TEST(AccountsFile, RefusesAMalformedNumberListWithItsLine) {
    const struct {
        const char* list;
        const char* reason;
    } cases[] = {
        {"sender_numbers = 10002000,,x", "line 4: sender_numbers: item 2 is empty"},
        {"sender_numbers = 10002000, x", "line 4: sender_numbers: 'x' is not a number"},
        {"sender_numbers = 10002000,", "line 4: sender_numbers: item 2 is empty"},
        {"disabled_sender_numbers = +10002000", "line 4: disabled_sender_numbers: '+10002000' is not a number"},
    };
    for (const auto& c : cases) {
        const std::string refusal = refusalOf([&] {
            std::istringstream in("[account]\nusername = a\npassword = b\n" + std::string(c.list) + "\n");
            readAccounts(in);
        });
        // A search, not a comparison, so the message may carry more text around the reason.
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.list << ": " << refusal;
    }
}

TEST(AccountsFile, RefusesAnythingButARegularFileAtOnce) {
    const auto directory = std::filesystem::temp_directory_path() / ("accounts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string fifo = (directory / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The device would supply zero bytes without end, so the kind of file has to be checked before
    // reading. A reader that skips the check hangs this test instead of failing it.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {directory.string(), "is a directory"},
        {"/dev/zero", "is a device"},
        // Nobody ever writes to it: reading it would wait for ever.
        {fifo, "is a FIFO"},
        {(directory / "missing").string(), "cannot open accounts file"},
    };
    for (const auto& c : cases) {
        const std::string refusal = refusalOf([&] { readAccountsFile(c.path); });
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.path << ": " << refusal;
    }
    std::filesystem::remove_all(directory);
}

}  // namespace
