// tavrik's parts on their own: the option table, JSON text, date-times at the
// edges, CSV and TSV records, the configuration file and the redaction.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cli_errors.h"
#include "config_file.h"
#include "date_times.h"
#include "delimited_text.h"
#include "json_writer.h"
#include "named_time_zone.h"
#include "options.h"
#include "service_namespace.h"
#include "tavrik/current_time_zone.h"
#include "tavrik/settings.h"
#include "trace.h"

namespace {

// An empty second field marks a switch, so --json=yes is refused; a filled one names the value in
// messages, as in "--to needs a value (NUMBERS)". The rows are shared by the option tests through
// parse, so a new row changes what counts as an unknown option there.
const std::vector<OptionRow> kTable{
    {"to", "NUMBERS", ""},
    {"json", "", ""},
    {"help", "", ""},
};

ParsedOptions parse(std::vector<std::string> arguments) { return parseOptions(arguments, kTable); }

TEST(Options, ValuesSwitchesAndOperandsInAnyOrder) {
    // --to takes the next argument as its value and --to=c carries its own. A lone "-" is an
    // operand. "--" ends the options and is itself dropped, so the --json and -h after it are
    // operands.
    const ParsedOptions p = parse({"1", "--to", "a,b", "--json", "--to=c", "-", "--", "--json", "-h"});
    // When an option is repeated, value() gives the last one, while given keeps them all in the
    // order of the command line.
    EXPECT_EQ(p.value("to"), "c");
    EXPECT_EQ(p.given.at("to"), (std::vector<std::string>{"a,b", "c"}));
    EXPECT_TRUE(p.has("json"));
    // The only -h in the list stands after "--", so it asks for nothing; the same -h by itself
    // does set help.
    EXPECT_FALSE(p.has("help"));
    EXPECT_EQ(p.operands, (std::vector<std::string>{"1", "-", "--json", "-h"}));
    EXPECT_TRUE(parse({"-h"}).has("help"));
    // An empty value after the equals sign is a value, unlike a bare --to at the end, which is
    // refused.
    EXPECT_EQ(parse({"--to="}).value("to"), "");
}

TEST(Options, MistakesAreUsageErrorsAndAPasswordIsRefusedWithoutEchoingIt) {
    for (const auto& [arguments, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--from", "1"}, "unknown option --from"},
             {{"-x"}, "unknown option -x"},
             {{"--to"}, "--to needs a value (NUMBERS)"},
             {{"--json=yes"}, "--json takes no value"},
         }) {
        try {
            parse(arguments);
            // Reached only when no exception came. It records the failure and lets the loop go on,
            // so one accepted mistake does not hide the others.
            ADD_FAILURE() << message;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // Both spellings must be caught, since the value is a separate argument in one and part of the
    // option in the other. password has no row in kTable, yet the refusal has to name
    // TAVRIK_PASSWORD, so a plain "unknown option" message would fail here.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--password", "hunter22"}, std::vector<std::string>{"--password=hunter22"}}) {
        try {
            parse(arguments);
            ADD_FAILURE();
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()).find("hunter22"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("TAVRIK_PASSWORD"), std::string::npos);
        }
    }
}

TEST(Json, EscapesWhatJsonRequiresAndKeepsSixtyFourBitIntegersWhole) {
    JsonWriter json;
    json.beginObject()
        .key("s")
        .string("a\"b\\c\n\t\x01 سلام")
        .key("ids")
        .beginArray()
        .integer(INT64_MAX)
        .integer(INT64_MIN)
        .integer(4294967296)
        .endArray()
        .key("e")
        .beginArray()
        .endArray()
        .key("o")
        .beginObject()
        .key("n")
        .null()
        .key("b")
        .boolean(false)
        .endObject()
        .endObject();
    EXPECT_EQ(json.text(),
              "{\"s\":\"a\\\"b\\\\c\\n\\t\\u0001 سلام\",\"ids\":[9223372036854775807,-9223372036854775808,"
              "4294967296],\"e\":[],\"o\":{\"n\":null,\"b\":false}}");
}

class DateTimes : public ::testing::Test {
protected:
    // Being a fixture member, the zone is set before each test body and given up after it, so the
    // +03:30 in the expected texts does not depend on the machine's own zone.
    tavrik::ScopedTimeZone zone{std::make_shared<tavrik::NamedTimeZone>("Asia/Tehran")};
};

TEST_F(DateTimes, ArgumentsAreIso8601LocalWithoutAnOffset) {
    struct Case {
        const char* given;
        const char* sent;
    };
    // A missing time becomes midnight, missing seconds become 00 and the fraction is filled to
    // three digits, .25 giving .250. Only a text without an offset takes the fixture's zone; a
    // given Z or -05:00 is kept and not converted.
    for (const Case& c : {
             Case{"2026-12-01", "2026-12-01T00:00:00.000+03:30"},
             Case{"2026-12-01T09:30", "2026-12-01T09:30:00.000+03:30"},
             Case{"2026-12-01 09:30:15.25", "2026-12-01T09:30:15.250+03:30"},
             Case{"2026-12-01T09:30:15Z", "2026-12-01T09:30:15.000Z"},
             Case{"2026-12-01T09:30-05:00", "2026-12-01T09:30:00.000-05:00"},
         })
        EXPECT_EQ(dateTimeArgument(c.given, "at")->text(), c.sent) << c.given;
    // The shape alone is not enough: 2026-02-30 is well formed but no day of the calendar. Parts
    // must also be complete, so a one-digit day, the offset +3, a point without digits and a T
    // without a time are refused.
    for (const char* bad : {"", "2026-13-01", "2026-02-30", "2026-12-01T25:00", "2026-12-1", "yesterday",
                            "2026-12-01T09:30+3", "2026-12-01T09:30:00.", "2026-12-01T"}) {
        EXPECT_THROW(dateTimeArgument(bad, "at"), UsageError) << bad;
    }
}

TEST_F(DateTimes, ReceivedValuesBecomeIso8601WithAnOffset) {
    struct Case {
        const char* received;
        const char* json;
    };
    // A received value without an offset is read as UTC and gets a Z, whereas an argument without
    // one is local. The full forms keep their digits, even seven of a fraction. The hour-only form
    // is converted instead: 10:00 UTC plus 3:30 is 13:30 in Tehran.
    for (const Case& c : {
             Case{"2030-03-20T23:59:59+03:30", "2030-03-20T23:59:59+03:30"},
             Case{"2026-12-21T10:15:30.1234567Z", "2026-12-21T10:15:30.1234567Z"},
             Case{"2026-12-21T10:15:30", "2026-12-21T10:15:30Z"},
             Case{"2026-12-21", "2026-12-21T00:00:00Z"},
             // Forms the service's reading tolerates: the instant in local time.
             Case{"2026-12-21T10", "2026-12-21T13:30:00.000+03:30"},
         }) {
        tavrik::DateTimeValue value;
        value.takeText(c.received);
        EXPECT_EQ(isoDateTimeText(value), c.json) << c.received;
    }
}

TEST(Delimited, QuotedFieldsHoldDelimitersBreaksAndQuotes) {
    // The blank line yields no record, a doubled quote inside quotes is one quote, and the break
    // inside quotes stays in the field. The last record counts without a closing line break, and
    // its "" is an empty field, not a missing one.
    const std::vector<Record> csv = readDelimited("0912,hello\r\n\n0935,\"a, \"\"b\"\"\nc\",7\n\"\",x", ',');
    EXPECT_EQ(csv, (std::vector<Record>{{"0912", "hello"}, {"0935", "a, \"b\"\nc", "7"}, {"", "x"}}));
    // With a tab as delimiter the comma is ordinary text.
    EXPECT_EQ(readDelimited("0912\thi, there\n", '\t'), (std::vector<Record>{{"0912", "hi, there"}}));
    // A quote still open at the end of the input is an error, not a field that runs to the end.
    EXPECT_THROW(readDelimited("0912,\"open\n", ','), LocalError);
}

class ConfigFiles : public ::testing::Test {
protected:
    std::string write(const std::string& text, mode_t mode) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the mode changes. The chmod then sets the exact mode, which the umask would
        // otherwise influence.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    // Removing needs rights on the directory, not on the file, so a file left at 0400 goes too. A
    // file that was never written is no error.
    void TearDown() override { std::filesystem::remove(path); }
    // The process id keeps test processes running at the same time from sharing a file. Within one
    // test each write replaces the previous text.
    std::string path =
        (std::filesystem::temp_directory_path() / ("tavrik-config-" + std::to_string(::getpid()))).string();
};

TEST_F(ConfigFiles, ProfilesHoldTheirEntries) {
    // Blanks around keys and values are dropped, and comment and blank lines are skipped. Mode
    // 0644 is no obstacle, as no profile here holds a password.
    const auto file =
        readConfigFile(write("# mine\n[default]\n user = demo \n\n[production]\nwsdl=https://p/x?wsdl\n"
                             "namespace = urn:p\nfrom = 3000\n",
                             0644));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find("default")->value("user"), "demo");
    EXPECT_EQ(file->find("production")->value("wsdl"), "https://p/x?wsdl");
    // Absence has three forms: a missing key gives nullopt, a missing profile a null pointer, and
    // a missing file an empty result without an exception.
    EXPECT_EQ(file->find("production")->value("user"), std::nullopt);
    EXPECT_EQ(file->find("staging"), nullptr);
    EXPECT_FALSE(readConfigFile(path + ".absent"));
    // The first directory wins when it is given; otherwise .config under the second is used.
    EXPECT_EQ(defaultConfigPath("/x", "/home/u"), "/x/tavrik/config");
    EXPECT_EQ(defaultConfigPath(std::nullopt, "/home/u"), "/home/u/.config/tavrik/config");
}

TEST_F(ConfigFiles, MistakesNameTheLine) {
    for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
             {"user = x\n", "line 1: 'user' stands before any [profile]"},
             {"[a]\ncolour = red\n", "line 2: unknown key 'colour'"},
             {"[a]\nuser\n", "line 2: expected key = value"},
             {"[a]\n[a]\n", "line 2: profile [a] is given twice"},
         }) {
        try {
            readConfigFile(write(text, 0600));
            ADD_FAILURE() << text;
        } catch (const LocalError& e) {
            // The text is searched for within the message, so more may stand around it.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ConfigFiles, APasswordIsOnlyUsableFromAPrivateFile) {
    const std::string text = "[p]\nuser = u\npassword = s3cret-word\n[q]\nuser = v\n";
    // One read bit for the group or for others is enough to refuse the password. The file itself
    // still loads, and the refusal is kept with the profile it concerns.
    for (mode_t open : {0644, 0640, 0604, 0660}) {
        const auto file = readConfigFile(write(text, open));
        ASSERT_TRUE(file) << open;
        const std::string& message = file->find("p")->passwordRefusal;
        // The message gives the command that cures it, with the file's path, but must not quote
        // the password.
        EXPECT_NE(message.find("chmod 600 " + path), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret-word"), std::string::npos);
        // A profile without a password is not touched by it.
        EXPECT_EQ(file->find("q")->passwordRefusal, "");
    }
    // 0400 has to stay last: the next write would reopen the same file, and an owner other than
    // root could not write to it.
    for (mode_t closed : {0600, 0400}) {
        const auto file = readConfigFile(write(text, closed));
        EXPECT_EQ(file->find("p")->value("password"), "s3cret-word");
        EXPECT_EQ(file->find("p")->passwordRefusal, "");
    }
}

TEST_F(ConfigFiles, ACommentAfterAValueIsNotPartOfIt) {
    // A # starts a comment only after a blank or a tab, so the one in ?wsdl#part belongs to the
    // address. The password line keeps its " #word" but still loses the blank at its end.
    const auto file =
        readConfigFile(write("[p]\nuser = gs # the shared account\nfrom = 3000\t# line\nwsdl = http://h/x?wsdl#part\n"
                             "password = pass #word \n",
                             0600));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find("p")->value("user"), "gs");
    // A password may hold " #": its line has no comment.
    EXPECT_EQ(file->find("p")->value("password"), "pass #word");
    EXPECT_EQ(file->find("p")->value("from"), "3000");
    EXPECT_EQ(file->find("p")->value("wsdl"), "http://h/x?wsdl#part");
}

TEST(Redaction, PasswordElementsHeadersAndThePasswordsOwnText) {
    const Redactor r("p&ss<word>");
    // In XML the password appears escaped, so the element's content is replaced whole and not
    // searched for the plain text.
    EXPECT_EQ(r.body("<security><Username>u</Username><Password>p&amp;ss&lt;word&gt;</Password></security>"),
              "<security><Username>u</Username><Password>***</Password></security>");
    // The element is known by its local name, whatever the prefix and whatever it holds: "other"
    // is not the password and is hidden all the same. An empty element stays as it is, and
    // OldPassword is a different name.
    EXPECT_EQ(r.body("<a:Password xmlns:a=\"urn:x\">other</a:Password><Password/><OldPassword>k</OldPassword>"),
              "<a:Password xmlns:a=\"urn:x\">***</a:Password><Password/><OldPassword>k</OldPassword>");
    // Header names match in any letter case, and the line ends stay intact.
    EXPECT_EQ(r.head("POST / HTTP/1.1\r\nauthorization: Basic dTpw\r\nProxy-Authorization: Basic eA==\r\n\r\n"),
              "POST / HTTP/1.1\r\nauthorization: ***\r\nProxy-Authorization: ***\r\n\r\n");
    EXPECT_EQ(r.text("fault: wrong password p&ss<word> given"), "fault: wrong password *** given");
    // A password too short to look for in free text is still hidden in its element.
    EXPECT_EQ(Redactor("ab").text("abc"), "abc");
    EXPECT_EQ(Redactor("ab").body("<Password>ab</Password>"), "<Password>***</Password>");
}

// What a namespace rule gives: the namespace, or "refused: " and the message.
std::string outcomeOf(const std::function<std::string()>& rule) {
    try {
        return rule();
    } catch (const UsageError& error) {
        // The prefix lets one table column hold both results. Only UsageError is turned into text;
        // another exception escapes and fails the test.
        return std::string("refused: ") + error.what();
    }
}

// The namespace as given: refused when it cannot name a service, given its
// '/' where the SOAP actions are built from it, and held against the
// description's in description mode.
TEST(ServiceNamespace, AGivenNamespaceIsCheckedAndFollowsTheSoapActionRule) {
    struct Case {
        std::string given;
        bool fixedAddress;
        std::string expected;  // the namespace, or the start of the refusal
    };
    const std::string blank = "refused: --namespace holds a blank, a control character or a double quote";
    const std::vector<Case> cases{
        {"http://provider.example/", true, "http://provider.example/"},
        {"http://provider.example", true, "http://provider.example/"},
        {"urn:provider:sms", true, "urn:provider:sms/"},
        // Description mode: the actions are the description's, the name is kept.
        {"http://provider.example", false, "http://provider.example"},
        {"urn:provider:sms", false, "urn:provider:sms"},
        {"HTTPS://Provider.Example/Sms/", true, "HTTPS://Provider.Example/Sms/"},
        {"", true, "refused: --namespace is empty"},
        {"provider.example/", true, "refused: --namespace 'provider.example/' is no absolute URI"},
        {"://provider.example/", false, "refused: --namespace '://provider.example/' is no absolute URI"},
        {"1http://provider.example/", true, "refused: --namespace '1http://provider.example/' is no absolute URI"},
        {"http://provider example/", true, blank},
        {"http://provider.example/\r\nX-Injected: 1", true, blank},
        {"http://provider.example/\"", false, blank},
        {"http://provider.example/\t", false, blank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string outcome = outcomeOf([&] { return checkedNamespace(c.given, "--namespace", c.fixedAddress); });
        // An accepted namespace must match exactly. A refusal is compared only over the length of
        // the expected text, so the advice that may follow it is left open.
        if (c.expected.rfind("refused: ", 0) != 0)
            EXPECT_EQ(outcome, c.expected);
        else
            EXPECT_EQ(outcome.substr(0, c.expected.size()), c.expected);
        // A refusal is one line, whatever the namespace held.
        EXPECT_EQ(outcome.find_first_of("\r\n"), std::string::npos) << outcome;
    }

    const auto slip = [](const std::string& given, const std::string& described) {
        return "refused: TAVRIK_NAMESPACE '" + given + "' differs from the description's namespace '" + described +
               "' only by its trailing '/'; give '" + described + "' or leave it out";
    };
    struct Described {
        std::string given, described, expected;
    };
    // An empty given name falls back to the description's, and if that is empty too, to the
    // built-in one. A single trailing slash too many or too few is refused as a slip, but two
    // slashes against none count as a different name and are kept.
    const std::vector<Described> described{
        {"", "urn:provider:sms", "urn:provider:sms"},
        {"", "", tavrik::settings::serviceNamespace},
        {"urn:mine", "urn:provider:sms", "urn:mine"},
        {"urn:mine", "", "urn:mine"},
        {"http://provider.example/", "http://provider.example/", "http://provider.example/"},
        {"http://provider.example", "http://provider.example/",
         slip("http://provider.example", "http://provider.example/")},
        {"http://provider.example/", "http://provider.example",
         slip("http://provider.example/", "http://provider.example")},
        {"http://provider.example//", "http://provider.example", "http://provider.example//"},
    };
    // Here refusals are compared in full, unlike in the loop above, so a change of wording has to
    // be made in slip as well.
    for (const Described& d : described)
        EXPECT_EQ(outcomeOf([&] { return describedNamespace(d.given, "TAVRIK_NAMESPACE", d.described); }), d.expected)
            << d.given << " beside " << d.described;
}

}  // namespace
