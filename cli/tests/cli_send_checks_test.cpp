// The checks a send makes before any request: the input's kind and size,
// its characters, the numbers' form, empty entries and duplicates, the range
// of your own identifiers, and the plan --dry-run prints. No server is
// running: a check that let a send through would fail to connect instead.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "run_tavrik.h"

namespace {

// Each test gets its own runner, so a variable it erases or a file it writes stays out of the
// other tests. The user name and password are set so that a case fails on the check it names and
// not on missing credentials; the one test of a send without a password erases it itself.
class SendChecks : public ::testing::Test {
protected:
    SendChecks() {
        tavrik.env["TAVRIK_ADDRESS"] = "http://127.0.0.1:9/nothing";
        tavrik.env["TAVRIK_USERNAME"] = "demo";
        tavrik.env["TAVRIK_PASSWORD"] = "pw";
    }
    // Binary mode keeps the bytes as given, which the byte order mark and the "\r\n" in the tests
    // below depend on. The stream is a temporary, so it is flushed and closed by the end of that
    // statement, before the path is handed to a command that reads the file.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = tavrik.home() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    TavrikRunner tavrik;
};

TEST_F(SendChecks, InputThatARequestCannotCarryIsRefusedWithItsLineAndColumn) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // A std::string and not a C string, since some inputs hold a NUL in the middle.
        std::string input;  // standard input
        int code;
        // Searched for as a substring: some rows give only the end of the message, others all of
        // it with its line break.
        std::string err;  // a part of standard error
    };
    // Columns count from 1: eleven digits put the NUL of the first row in column 12, and eleven
    // digits and a comma put U+FFFF in column 13. The explicit length 11 in "Sale\0 today" keeps
    // the bytes after the NUL, which a plain literal would lose. U+0007 and U+FFFF are well-formed
    // UTF-8 but no characters of XML 1.0, so their message differs from that for broken bytes.
    // Input that cannot be read or carried ends with 1; a bad number, text or identifier ends with
    // 2, even when it came from standard input.
    const std::vector<Case> cases{
        {"NUL inside a number",
         {"send", "--to-file", "-", "--text", "x"},
         std::string("09121234567") + '\0' + "666\n",
         1,
         "tavrik: standard input, line 1, column 12: a NUL character"},
        {"NUL inside a text",
         {"send", "--to", "09121234567", "--text-file", "-"},
         std::string("Sale\0 today", 11),
         1,
         "line 1, column 5: a NUL character"},
        {"invalid UTF-8 text",
         {"send", "--to", "09121234567", "--text-file", "-"},
         "fine\nbad \xff here",
         1,
         "tavrik: standard input, line 2, column 5: a byte that is not UTF-8"},
        {"overlong UTF-8",
         {"send", "--to", "09121234567", "--text-file", "-"},
         "\xc0\xafx",
         1,
         "line 1, column 1: a byte that is not UTF-8"},
        {"a surrogate in UTF-8",
         {"send", "--to", "09121234567", "--text-file", "-"},
         "ok \xed\xa0\x80",
         1,
         "line 1, column 4: a byte that is not UTF-8"},
        {"a control character in --text",
         {"send", "--to", "09121234567", "--text", "bell\x07"},
         "",
         1,
         "tavrik: --text, line 1, column 5: the character U+0007, which a request cannot carry"},
        {"U+FFFF in a record",
         {"send-each", "--file", "-"},
         "09121234567,ok\n09121234568,\xef\xbf\xbf\n",
         1,
         "line 2, column 13: the character U+FFFF"},
        {"a number of another form",
         {"send", "--to-file", "-", "--text", "x"},
         "09121234567\n0912-123\n+98 912\n",
         2,
         "tavrik: 2 recipients are not a phone number (3 to 15 digits, optionally after a +); nothing was sent: line "
         "2 '0912-123', line 3 '+98 912'\n"},
        {"an empty text", {"send", "--to", "09121234567", "--text", ""}, "", 2, "tavrik: the text is empty\n"},
        {"an empty record text", {"send-each", "--file", "-"}, "09121234567,\n", 2, "record 1 has an empty text"},
        {"identifiers past the 64-bit range",
         {"send", "--to", "09121234567,09121234568", "--text", "x", "--client-ids-from", "9223372036854775807"},
         "",
         2,
         "--client-ids-from 9223372036854775807 for 2 recipients goes past 9223372036854775807"},
        {"a device",
         {"send", "--to-file", "/dev/zero", "--text", "x"},
         "",
         1,
         "tavrik: /dev/zero is neither a regular file nor a pipe\n"},
        {"a folder",
         {"send", "--to", "09121234567", "--text-file", "/"},
         "",
         1,
         "tavrik: / is neither a regular file nor a pipe\n"},
        {"standard input over the cap",
         {"send", "--to", "09121234567", "--text-file", "-", "--max-input", "10"},
         "eleven char",
         1,
         "tavrik: standard input is longer than 10 bytes; raise the cap with --max-input BYTES\n"},
        {"a given identifier twice with a journal",
         {"send", "--to", "09121234567,09121234568", "--text", "x", "--client-ids", "5,5", "--journal",
          (tavrik.home() / "j").string()},
         "",
         2,
         "the identifier 5 is given twice; a send with a journal needs one identifier per message"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // No row has --dry-run, so these are real sends. The sender is added in one place, behind
        // the row's own options, which keeps the rows to what they are about.
        arguments.insert(arguments.end(), {"--from", "10001370"});
        const RunResult r = tavrik.run(arguments, c.input);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
        // A refusal leaves standard output empty, so a script that reads results from there gets
        // nothing to mistake for one.
        EXPECT_EQ(r.out, "") << c.what;
    }
}

// The cap is inclusive: a file of 100 bytes is refused at 99 and accepted at 100. Both runs are
// dry, so the accepted one can end with 0 although nothing listens at the address.
TEST_F(SendChecks, AFileOverTheCapIsRefusedAndTheCapCanBeRaised) {
    const std::string text = file("notice.txt", std::string(100, 'a'));
    const RunResult over =
        tavrik.run({"send", "--dry-run", "--to", "09121234567", "--text-file", text, "--max-input", "99"});
    EXPECT_EQ(over.code, 1);
    EXPECT_EQ(over.err, "tavrik: " + text + " is longer than 99 bytes; raise the cap with --max-input BYTES\n");
    const RunResult raised =
        tavrik.run({"send", "--dry-run", "--to", "09121234567", "--text-file", text, "--max-input", "100"});
    EXPECT_EQ(raised.code, 0) << raised.err;
}

TEST_F(SendChecks, BlanksAndAByteOrderMarkAreDroppedAndEmptyLinesAndDuplicatesReported) {
    const std::string list =
        file("numbers.txt", "\xEF\xBB\xBF 09121234567\t\r\n\n09121234568\n  \n09121234567\n+989121234569\n");
    const RunResult r = tavrik.run({"send", "--dry-run", "--json", "--to-file", list, "--text", "hi", "--batch", "2"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err,
              "tavrik: 2 empty lines left out (lines 2, 4)\n"
              "tavrik: 1 duplicate sent once, as --allow-duplicates is not given (line 5 repeats line 1)\n");
    EXPECT_EQ(
        r.out,
        "{\"operation\":\"GroupSms\",\"dryRun\":{\"recipients\":3,\"requests\":2,\"parts\":3,\"partsPerText\":[1],"
        "\"batches\":[{\"batch\":1,\"first\":1,\"recipients\":2},{\"batch\":2,\"first\":3,\"recipients\":1}]}}\n");
    // The repeated number now counts, which gives 4 recipients, and without --batch 2 they fit in
    // one request. Comparing the whole of standard error shows that the duplicate notice is gone
    // too.
    const RunResult kept = tavrik.run({"send", "--dry-run", "--to-file", list, "--text", "hi", "--allow-duplicates"});
    EXPECT_EQ(kept.err, "tavrik: 2 empty lines left out (lines 2, 4)\n");
    EXPECT_NE(kept.out.find("4 recipients, 4 parts, 1 request; nothing was sent (--dry-run)\n"), std::string::npos)
        << kept.out;
    // The identifiers belong to the numbers: a dropped duplicate takes its own along.
    const RunResult ids = tavrik.run({"send", "--dry-run", "--to", "09121234567,09121234567,09121234568", "--text", "x",
                                      "--client-ids", "1,2,3", "--journal", (tavrik.home() / "j").string()});
    // Three identifiers match the three numbers as given, not the two that remain. Were the counts
    // compared after the duplicate is dropped, 3 against 2 would be refused.
    EXPECT_EQ(ids.code, 0) << ids.err;
}

// A count of one takes the singular wherever a message counts something.
TEST_F(SendChecks, ACountOfOneTakesTheSingular) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        // Each part includes what follows the counted word, such as the comma in "1 recipient,",
        // so a stray plural "s" would break the match.
        std::string said;  // a part of standard output and error
    };
    const std::string one = "09121234567";
    // The identifier rows come as a pair, 2 for 1 and 1 for 2, so that each of the two counts is
    // seen in both forms. "12" and "34" are refused for having two digits where three are the
    // least.
    const std::vector<Case> cases{
        {{"send", "--dry-run", "--to", one, "--text", "x", "--client-ids", "1,2"},
         "",
         "--client-ids has 2 identifiers for 1 recipient\n"},
        {{"send", "--dry-run", "--to", one + ",09121234568", "--text", "x", "--client-ids", "1"},
         "",
         "--client-ids has 1 identifier for 2 recipients\n"},
        {{"send", "--dry-run", "--to-file", "-", "--text", "x"}, "12\n", "tavrik: 1 recipient is not a phone number"},
        {{"send", "--dry-run", "--to-file", "-", "--text", "x"}, "12\n34\n", "tavrik: 2 recipients are not"},
        {{"send-each", "--dry-run", "--file", "-"}, one + "\n", "tavrik: record 1 has 1 field; each record"},
        {{"send", "--dry-run", "--to-file", "-", "--text", "x", "--max-input", "1"},
         one + "\n",
         "standard input is longer than 1 byte;"},
        {{"send", "--dry-run", "--to-file", "-", "--text", "x"},
         one + "\n\n" + one + "\n",
         "tavrik: 1 empty line left out (line 2)\ntavrik: 1 duplicate sent once"},
        {{"send", "--dry-run", "--to", one, "--text", "x"}, "", "1 recipient, 1 part, 1 request; nothing was sent"},
    };
    for (const Case& c : cases) {
        const RunResult r = tavrik.run(c.arguments, c.input);
        // The exit code is left out, as some rows are refusals and others are plans that succeed;
        // for the same reason both streams are searched together.
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.said << ": " << r.out << r.err;
    }
}

TEST_F(SendChecks, ADryRunPrintsTheBatchesThePartsPerTextAndTheRequestsAndNeedsNoPassword) {
    tavrik.env.erase("TAVRIK_PASSWORD");
    // A text in the GSM 7-bit alphabet holds 160 characters in one part and 153 a part beyond, so
    // 161 letters take two parts, and three recipients make 6. With --skip 0 nobody is left out.
    const RunResult group = tavrik.run({"send", "--dry-run", "--to", "09121234567,09121234568,09121234569", "--text",
                                        std::string(161, 'a'), "--batch", "2", "--skip", "0"});
    EXPECT_EQ(group.code, 0) << group.err;
    EXPECT_EQ(group.out,
              "batch 1 of 2: recipients 1 to 2 (2)\nbatch 2 of 2: recipients 3 to 3 (1)\ntext: 2 parts a message\n"
              "3 recipients, 6 parts, 2 requests; nothing was sent (--dry-run)\n");
    // Persian travels as UCS-2: 70 characters in one part, 67 a part beyond.
    std::string persian70, persian71;
    // Each round adds one character of two bytes, so persian70 is 140 bytes long. The parts have
    // to be counted by character: by bytes even this text would go past one part.
    for (int i = 0; i < 70; ++i) persian70 += "\xD8\xB3";
    persian71 = persian70 + "\xD8\xB3";
    // Skipped records keep their place in the numbering: with --skip 1 the plan starts at
    // recipient 2, and the records are named 2 to 4. Their parts are 1, 2 and 1, as 71 characters
    // no longer fit in one part, which gives the total of 4.
    const RunResult each = tavrik.run(
        {"send-each", "--dry-run", "--file", "-", "--skip", "1"},
        "09121234560,skipped\n09121234567," + persian70 + "\n09121234568," + persian71 + "\n09121234569,short\n");
    EXPECT_EQ(each.code, 0) << each.err;
    EXPECT_EQ(each.out,
              "batch 1 of 1: recipients 2 to 4 (3)\nrecord 2: 1 part\nrecord 3: 2 parts\nrecord 4: 1 part\n"
              "3 recipients, 4 parts, 1 request; nothing was sent (--dry-run)\n");
    // A dry run must leave no trace in the home folder, so not even the folder for sends may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(tavrik.home() / ".local/state/tavrik/sends"));
}

TEST_F(SendChecks, ThePlausibleNumberFormsAreAcceptedAndTheLastIdentifierThatFitsToo) {
    // The last two numbers have 3 and 15 digits, the two ends of the accepted length. Four
    // identifiers from ...804 end at ...807, the largest signed 64-bit value, so the range check
    // must look at the last one used and not at the one after it.
    const RunResult r = tavrik.run({"send", "--dry-run", "--to", "+989121234567,00989121234567,123,999999999999999",
                                    "--text", "x", "--client-ids-from", "9223372036854775804"});
    EXPECT_EQ(r.code, 0) << r.err;
    // One digit over and one under the limits, 16 and 2. Numbers from --to are named by item,
    // where those of a file or standard input are named by line.
    const RunResult longer = tavrik.run({"send", "--dry-run", "--to", "1234567890123456,12", "--text", "x"});
    EXPECT_EQ(longer.code, 2);
    EXPECT_NE(longer.err.find("nothing was sent: item 1 '1234567890123456', item 2 '12'\n"), std::string::npos)
        << longer.err;
}

}  // namespace
