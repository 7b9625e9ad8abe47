// tavrik against the real sandbox, in-process on an ephemeral loopback port:
// every command with its default and its JSON output, large batched sends,
// the provider and the credentials from each of their sources, the trace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "provider/demo_account.h"
#include "region/locale_region.h"
#include "run_tavrik.h"
#include "running_server.h"
#include "soap/wsdl_document.h"
#include "test_account.h"
#include "window_texts.h"

namespace {

namespace sandbox = tavrik::sandbox;

const std::string kPassword = TAVRIK_SANDBOX_DEMO_PASSWORD;
// Expected output is built from the function's own return value, so the tests below follow its
// wording instead of repeating it.
const std::string kOk = SendSmsStatusHandling("Successful");

// The last argument is the starting credit: `credit` prints 250000 for this account, enough for
// the send of 100000 recipients, which demo's 10000 would not cover.
sandbox::Account bulkAccount() { return testAccount("bulk", "bulk-Secret-1370", 250000); }

// GoogleTest builds a new fixture for each test, so every test starts with its own server, demo's
// credit at 10000 and identifiers from 142337255. The exact numbers expected below rest on that,
// and on the order of the sends within a test.
class TavrikAgainstSandbox : public ::testing::Test {
protected:
    // The members are built before this body runs, so the server's address is already known here.
    // Tests that need another provider or account change these variables before they run a
    // command.
    TavrikAgainstSandbox() {
        tavrik.env["TAVRIK_WSDL"] = location();
        tavrik.env["TAVRIK_USERNAME"] = TAVRIK_SANDBOX_DEMO_USERNAME;
        tavrik.env["TAVRIK_PASSWORD"] = kPassword;
    }

    std::string location() const { return server.baseUrl() + "/TavrikWebservice.svc?wsdl"; }

    // Runs and expects success; gives standard output.
    std::string ok(const std::vector<std::string>& arguments, const std::string& input = {}) {
        // EXPECT rather than ASSERT: GoogleTest's fatal assertions need a function that returns
        // void, and this one returns the output. After a failure the caller still gets whatever
        // was written.
        const RunResult r = tavrik.run(arguments, input);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }

    // Asks the same server through a second runner with a copy of the environment, so the test's
    // own credentials and settings stay as they are. The text returned ends in a newline, and the
    // exit code is not checked: a failed run shows up as a wrong amount.
    std::string credit(const std::string& user, const std::string& password) {
        TavrikRunner other;
        other.env = tavrik.env;
        other.env["TAVRIK_USERNAME"] = user;
        other.env["TAVRIK_PASSWORD"] = password;
        return other.run({"credit"}).out;
    }

    // Declared before the server, which is constructed with it; members are destroyed in reverse
    // order, so the clock also outlives the server.
    sandbox::SystemClock clock;
    sandbox::testing::RunningServer server{{sandbox::demoAccount(), bulkAccount()}, clock};
    TavrikRunner tavrik;
};

TEST_F(TavrikAgainstSandbox, EveryCommandPrintsTheWindowsTextOrItsJsonDocument) {
    EXPECT_EQ(ok({"credit"}), "10000\n");
    EXPECT_EQ(ok({"credit", "--json"}), "{\"operation\":\"GetCredit\",\"result\":10000}\n");
    EXPECT_EQ(ok({"discount-credit"}), "2500\n");
    EXPECT_EQ(ok({"discount-credit", "--json"}), "{\"operation\":\"GetDiscountCredit\",\"result\":2500}\n");
    EXPECT_EQ(ok({"senders"}), "10001370\n30001370\n");
    EXPECT_EQ(ok({"senders", "--json"}),
              "{\"operation\":\"GetSenderNumbers\",\"result\":[\"10001370\",\"30001370\"]}\n");

    // The expected text is formatted with the region of the machine running the test, so no locale
    // is assumed. The JSON document below keeps the provider's own text, offset included, in any
    // region.
    tavrik::DateTimeValue expiry;
    expiry.takeText("2030-03-20T23:59:59+03:30");
    EXPECT_EQ(ok({"expiry"}), panelExpiryText(&expiry, regionalSettingsFromEnvironment()) + "\n");
    EXPECT_EQ(ok({"expiry", "--json"}),
              "{\"operation\":\"GetPanelExpireDate\",\"result\":\"2030-03-20T23:59:59+03:30\"}\n");
    // The JSON time must have exactly three decimals and end in Z or an offset such as +03:30. The
    // value changes from run to run, so only its form can be checked.
    const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))");
    EXPECT_TRUE(std::regex_match(ok({"time"}), std::regex(R"(\d{4}-\S+\n)")));
    // Kept in a named string because the match results point into it and are read after the match.
    // The match is asserted, as without it there would be no first group to examine.
    const std::string time = ok({"time", "--json"});
    std::smatch m;
    ASSERT_TRUE(std::regex_match(time, m, std::regex(R"re(\{"operation":"GetServertime","result":"(.*)"\}\n)re")))
        << time;
    EXPECT_TRUE(std::regex_match(m[1].str(), isoTime)) << time;

    // Run directly instead of through ok(), because the summary on standard error is checked too.
    const RunResult sent =
        tavrik.run({"send", "--from", "10001370", "--to", "09121234567,09351234567", "--text", "hi"});
    EXPECT_EQ(sent.code, 0) << sent.err;
    EXPECT_EQ(sent.out, kOk + "\nIds : 142337255\n142337256\n");
    EXPECT_EQ(sent.err, "tavrik: 2 recipients in 1 batch: 2 sent, 0 refused, 0 unknown, 0 not sent\n");
    // The client identifiers pair up with the recipients in order: 7 goes with 142337257 and 8
    // with 142337258, which the client-delivery call for 8 relies on further down.
    EXPECT_EQ(ok({"send", "--json", "--from", "10001370", "--to", "09121234567,09351234567", "--text", "hi",
                  "--client-ids", "7,8"}),
              "{\"operation\":\"GroupSms\",\"batch\":1,\"batches\":1,\"first\":1,\"recipients\":2,\"outcome\":"
              "\"sent\",\"result\":{\"Status\":\"Successful\",\"TavIds\":[142337257,142337258]}}\n"
              "{\"summary\":{\"recipients\":2,\"batches\":1,\"sent\":2,\"refused\":0,\"unknown\":0,\"notSent\":0,"
              "\"interrupted\":false,\"requests\":1,\"refusedBy\":{},\"refusedRecipients\":[]}}\n");
    // The third field is the client identifier, so 11 belongs to 142337260, looked up below. The
    // quoted field shows that a comma inside quotes does not end the text.
    EXPECT_EQ(ok({"send-each", "--from", "10001370", "--file", "-"}, "09121234567,one,10\n09351234567,\"two, 2\",11\n"),
              kOk + "\nIds : 142337259\n142337260\n");
    // A tab separates the fields here, and the client identifier is left out.
    EXPECT_EQ(ok({"send-each", "--json", "--from", "10001370", "--file", "-"}, "09121234567\tone\n"),
              "{\"operation\":\"PtpSms\",\"batch\":1,\"batches\":1,\"first\":1,\"recipients\":1,\"outcome\":\"sent\","
              "\"result\":{\"Status\":\"Successful\",\"TavIds\":[142337261]}}\n"
              "{\"summary\":{\"recipients\":1,\"batches\":1,\"sent\":1,\"refused\":0,\"unknown\":0,\"notSent\":0,"
              "\"interrupted\":false,\"requests\":1,\"refusedBy\":{},\"refusedRecipients\":[]}}\n");

    EXPECT_EQ(ok({"delivery", "142337255", "142337256"}), "result : InQueue\nresult : InQueue\n");
    // The dash takes further identifiers from standard input, after those on the command line.
    // Results keep that order, and an identifier the server does not know gives NotFound without
    // failing the command.
    EXPECT_EQ(ok({"delivery", "--json", "142337255", "-"}, "1\n"),
              "{\"operation\":\"GetSmsDelivery\",\"tavIds\":[142337255,1],\"result\":[\"InQueue\",\"NotFound\"]}\n");
    EXPECT_EQ(ok({"client-delivery", "8"}), "status : InQueue   id : 142337258\n");
    EXPECT_EQ(ok({"client-delivery", "--json", "11"}),
              "{\"operation\":\"GetSmsDeliveryWithClientId\",\"yourId\":11,\"result\":{\"SmsStatus\":\"InQueue\","
              "\"TavrikId\":142337260}}\n");

    // This read must come before the JSON one: it returns the four messages, and the next plain
    // read finds none left.
    const std::string inbox = ok({"inbox"});
    // One message a line, no blank line between.
    EXPECT_EQ(countOf(inbox, "\n"), 4u) << inbox;
    EXPECT_EQ(countOf(inbox, "\n\n"), 0u) << inbox;
    EXPECT_NE(inbox.find("\nPlease call me back\n"), std::string::npos);
    EXPECT_EQ(ok({"inbox", "--json"}), "{\"operation\":\"GetReceiveSms\",\"result\":[]}\n");
    EXPECT_EQ(ok({"inbox-reset", "--until", "2000-01-01"}), "0\n");
    EXPECT_EQ(ok({"inbox-reset", "--json"}), "{\"operation\":\"ResetReceiveSmsVisitedStatus\",\"result\":true}\n");
    // With a start date the four messages are listed again, although the plain read above came
    // back empty.
    const std::string messages = ok({"inbox", "--json", "--since", "2000-01-01T00:00Z"});
    EXPECT_EQ(countOf(messages, "\"Message\":"), 4u);
    EXPECT_NE(messages.find("{\"Message\":\"Please call me back\",\"SenderNumber\":989351112233,\"ReceiveNumber\":"
                            "\"10001370\",\"Id\":1002,\"ReceiveDate\":\""),
              std::string::npos)
        << messages;
    EXPECT_TRUE(
        std::regex_search(messages, std::regex(R"re("ReceiveDate":"\d{4}-\d\d-\d\dT[0-9:.]+(Z|[+-]\d\d:\d\d)")re")));
    // The four sends above reached 2 + 2 + 2 + 1 = 7 recipients, and 10000 - 7 = 9993.
    EXPECT_EQ(credit(TAVRIK_SANDBOX_DEMO_USERNAME, kPassword), "9993\n");
}

TEST_F(TavrikAgainstSandbox, AHundredThousandRecipientsFromStandardInputAreChargedOncePerRecipient) {
    std::string numbers;
    // Gives 09121000000 to 09121099999: eleven digits each and all different, so no entry is
    // dropped as a duplicate.
    for (int i = 0; i < 100000; ++i) numbers += "0912" + std::to_string(1000000 + i) + "\n";
    tavrik.env["TAVRIK_USERNAME"] = "bulk";
    tavrik.env["TAVRIK_PASSWORD"] = "bulk-Secret-1370";
    const RunResult r =
        tavrik.run({"send", "--json", "--from", "10001370", "--to-file", "-", "--text", "Sale today"}, numbers);
    ASSERT_EQ(r.code, 0) << r.err;
    // No --batch is given, so 100 batches for 100000 recipients means 1000 in each.
    EXPECT_EQ(countOf(r.out, "\"outcome\":\"sent\""), 100u);
    // The expected text stops where the journal's path begins, since that path differs between
    // runs.
    EXPECT_NE(r.out.find("{\"summary\":{\"recipients\":100000,\"batches\":100,\"sent\":100000,\"refused\":0,"
                         "\"unknown\":0,\"notSent\":0,\"interrupted\":false,\"requests\":100,\"refusedBy\":{},"
                         "\"refusedRecipients\":[],\"journal\":\""),
              std::string::npos);
    // One identifier per recipient, none twice.
    std::set<std::string> ids;
    std::istringstream lines(r.out);
    const std::regex idList(R"re("TavIds":\[([0-9,]*)\])re");
    // Going line by line keeps each search to the answer of one batch. The summary line has no
    // TavIds and is skipped.
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, idList)) continue;
        std::istringstream list(m[1].str());
        // The set holds a repeated identifier once, so with one identifier per recipient a repeat
        // would leave fewer than 100000.
        for (std::string id; std::getline(list, id, ',');) ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100000u);
    EXPECT_EQ(credit("bulk", "bulk-Secret-1370"), "150000\n");
}

// The batch with a number the provider refuses is split until that number
// stands alone; its neighbour and the other batches are still sent.
TEST_F(TavrikAgainstSandbox, ABatchRefusedForANumberIsSplitAndTheOthersAreStillSent) {
    // The batches are (…567, …568), (12345, …569) and (…570). The second is refused whole and then
    // sent again as two single recipients, of which 12345 is refused and …569 is sent.
    const RunResult r =
        tavrik.run({"send", "--no-journal", "--from", "10001370", "--to-file", "-", "--text", "hi", "--batch", "2"},
                   "09121234567\n09121234568\n12345\n09121234569\n09121234570\n");
    EXPECT_EQ(r.code, 7);
    // A refused request still prints its Ids line, with nothing after it. The text is expected
    // twice below: once for the pair and once for 12345 alone.
    const std::string refused = SendSmsStatusHandling("ReceptionNumberIsIncorrect") + "\nIds : \n";
    EXPECT_EQ(r.out, kOk + "\nIds : 142337255\n142337256\n" + refused + refused + kOk + "\nIds : 142337257\n" + kOk +
                         "\nIds : 142337258\n");
    // The summary counts the three batches as first planned and 12345 once, despite its two
    // refusals. Recipient 3 is its position in the whole list, not in its batch.
    EXPECT_EQ(r.err,
              "tavrik: 5 recipients in 3 batches: 4 sent, 1 refused (ReceptionNumberIsIncorrect 1), 0 unknown, 0 not "
              "sent\ntavrik: refused: recipient 3 (12345): ReceptionNumberIsIncorrect\n");
    // Only the four numbers sent are charged; neither refusal costs anything.
    EXPECT_EQ(credit(TAVRIK_SANDBOX_DEMO_USERNAME, kPassword), "9996\n");
}

// Standard error that raises SIGINT once the answer to the first batch has
// been traced (the first response traced whole: the description's fetch
// is one line of its own).
class InterruptAfterFirstBatch : public std::stringbuf {
protected:
    // Stores the text first, then searches everything written so far, because the status line may
    // arrive in pieces. The handler runs before std::raise returns, so the interrupt falls at a
    // fixed point: after the first answer is traced and before the second batch goes out.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize written = std::stringbuf::xsputn(s, n);
        if (!raised_ && countOf(str(), "< HTTP/1.1 200") == 1) {
            raised_ = true;
            std::raise(SIGINT);
        }
        return written;
    }

private:
    // The count stays at 1 for every write until a second answer comes, so without this flag each
    // of those writes would raise the signal again.
    bool raised_ = false;
};

TEST_F(TavrikAgainstSandbox, CtrlCStopsBetweenBatchesWithTheSummary) {
    InterruptAfterFirstBatch err;
    // Standard error goes to this buffer, so the checks below read err.str() and not the result's
    // err.
    tavrik.errBuffer = &err;
    // The trace is needed for the buffer to see the answer's status line, and batches of one leave
    // two more to be stopped.
    const RunResult r = tavrik.run({"send", "--trace", "--no-journal", "--from", "10001370", "--to",
                                    "09121234567,09121234568,09121234569", "--text", "hi", "--batch", "1"});
    // 130 is the shell's convention for a program ended by SIGINT: 128 + 2.
    EXPECT_EQ(r.code, 130);
    EXPECT_EQ(r.out, kOk + "\nIds : 142337255\n");
    EXPECT_NE(err.str().find("tavrik: 3 recipients in 3 batches: 1 sent, 0 refused, 0 unknown, 2 not sent "
                             "(interrupted)\ntavrik: recipients 2 to 3 were not sent; to send them, run the same "
                             "command with --skip 1\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(credit(TAVRIK_SANDBOX_DEMO_USERNAME, kPassword), "9999\n");
    // The run gave SIGINT back: the test process still has its own handling.
    struct sigaction now {};
    // With no new action given, sigaction only reports the current one.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(TavrikAgainstSandbox, AProgressBarRunsOnATerminalOnly) {
    const std::vector<std::string> send{"send",   "--from", "10001370", "--to", "09121234567,09121234568,09121234569",
                                        "--text", "hi",     "--batch",  "1"};
    tavrik.errIsTerminal = true;
    const RunResult shown = tavrik.run(send);
    EXPECT_EQ(shown.code, 0);
    // The bar is 30 cells wide, so one recipient of three fills 10 cells and shows 33%.
    EXPECT_NE(shown.err.find("\r[##########                    ] 33% 1/3 recipients"), std::string::npos) << shown.err;
    // After the full bar, a carriage return and the erase-line sequence clear it, so the summary
    // starts on a clean line.
    EXPECT_NE(shown.err.find("\r[##############################] 100% 3/3 recipients\r\033[Ktavrik: 3 recipients"),
              std::string::npos)
        << shown.err;
    tavrik.errIsTerminal = false;
    EXPECT_EQ(tavrik.run(send).err.find('\r'), std::string::npos);
}

TEST_F(TavrikAgainstSandbox, SkipGoesOnWhereAStoppedSendEnded) {
    const RunResult r = tavrik.run({"send", "--json", "--from", "10001370", "--to",
                                    "09121234567,09121234568,09121234569", "--text", "hi", "--skip", "2"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Numbering still follows the full list: after skipping two, the batch starts at recipient 3.
    EXPECT_NE(r.out.find("\"first\":3,\"recipients\":1,"), std::string::npos) << r.out;
    EXPECT_EQ(credit(TAVRIK_SANDBOX_DEMO_USERNAME, kPassword), "9999\n");
}

TEST_F(TavrikAgainstSandbox, TheProviderComesFromTheCommandLineTheEnvironmentAProfileOrALocalFile) {
    const std::string endpoint = server.endpointUrl();
    const std::filesystem::path description = tavrik.home() / "provider.wsdl";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // command reads it.
    std::ofstream(description) << sandbox::wsdlDocument(TAVRIK_SERVICE_NAMESPACE, endpoint);
    std::filesystem::create_directories(tavrik.home() / ".config/tavrik");
    std::ofstream(tavrik.home() / ".config/tavrik/config")
        << "[sandbox]\naddress = " << endpoint << "\n[broken]\nwsdl = " << server.baseUrl() << "/nothing\n";

    EXPECT_EQ(ok({"--wsdl", description.string(), "credit"}), "10000\n");
    // TAVRIK_WSDL is still set, yet an address on the command line is accepted: the two clash when
    // both are given as options, as checked at the end.
    EXPECT_EQ(ok({"credit", "--address", endpoint}), "10000\n");
    EXPECT_EQ(ok({"--profile", "sandbox", "credit"}), "10000\n");
    tavrik.env.erase("TAVRIK_WSDL");
    tavrik.env["TAVRIK_ADDRESS"] = endpoint;
    EXPECT_EQ(ok({"credit"}), "10000\n");
    // The environment comes before a profile, the command line before both.
    tavrik.env["TAVRIK_PROFILE"] = "broken";
    // The broken profile alone gives exit code 6, as the run after the next line shows, so success
    // here proves that the address in the environment was used.
    EXPECT_EQ(ok({"credit"}), "10000\n");
    tavrik.env.erase("TAVRIK_ADDRESS");
    EXPECT_EQ(tavrik.run({"credit"}).code, 6);
    EXPECT_EQ(ok({"credit", "--wsdl", location()}), "10000\n");

    const RunResult both = tavrik.run({"credit", "--wsdl", location(), "--address", endpoint});
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("names both a description and an address"), std::string::npos);
    EXPECT_EQ(tavrik.run({"--profile", "staging", "credit"}).code, 2);
}

TEST_F(TavrikAgainstSandbox, CredentialsComeFromEachSourceAndAProfilePasswordOnlyFromAPrivateFile) {
    const std::filesystem::path config = tavrik.home() / "tavrik.conf";
    std::ofstream(config) << "[default]\nuser = bulk\npassword = bulk-Secret-1370\nfrom = 10001370\n";
    ::chmod(config.c_str(), 0644);
    // The fixture put demo's name and password in the environment; both are removed so that the
    // file is the source under test.
    tavrik.env.erase("TAVRIK_USERNAME");
    tavrik.env.erase("TAVRIK_PASSWORD");

    const RunResult open = tavrik.run({"--config", config.string(), "credit"});
    EXPECT_EQ(open.code, 1);
    EXPECT_EQ(open.err, "tavrik: " + config.string() +
                            " holds a password but others may read it (mode 0644); make "
                            "it private with: chmod 600 " +
                            config.string() + "\n");
    // A password given elsewhere leaves the rest of such a file usable.
    EXPECT_EQ(ok({"--config", config.string(), "--user", "demo", "--password-stdin", "credit"}, kPassword + "\n"),
              "10000\n");
    ::chmod(config.c_str(), 0600);
    // The amount tells the accounts apart: 250000 is bulk's, from the file, while 10000 in the run
    // before was demo's.
    EXPECT_EQ(ok({"--config", config.string(), "credit"}), "250000\n");
    // The profile's sender number serves when --from is not given.
    EXPECT_EQ(ok({"--config", config.string(), "send", "--to", "09121234567", "--text", "hi"}),
              kOk + "\nIds : 142337255\n");

    EXPECT_EQ(ok({"credit", "--user", "demo", "--password-stdin"}, kPassword + "\n"), "10000\n");
    // Only the name is set, so the password has to be typed at the terminal, and the count checks
    // for a single prompt.
    tavrik.env["TAVRIK_USERNAME"] = "demo";
    tavrik.inIsTerminal = true;
    tavrik.typedPassword = kPassword;
    EXPECT_EQ(ok({"credit"}), "10000\n");
    EXPECT_EQ(tavrik.prompts, 1);
    // Without a terminal there is nobody to ask, so the command ends with code 2 instead of
    // prompting.
    tavrik.inIsTerminal = false;
    const RunResult none = tavrik.run({"credit"});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("no password"), std::string::npos);
    // The password and the recipients would both be read from standard input, so the combination
    // is refused.
    EXPECT_EQ(tavrik.run({"send", "--password-stdin", "--from", "1", "--to-file", "-", "--text", "x"}, "pw\n1\n").code,
              2);
}

TEST_F(TavrikAgainstSandbox, TheTraceShowsEachExchangeThePasswordInNoStream) {
    tavrik.env["TAVRIK_USERNAME"] = "bulk";
    tavrik.env["TAVRIK_PASSWORD"] = "bulk-Secret-1370";
    std::string everything;
    // Three runs read the description and the last goes straight to an address that answers 404,
    // which gives the three description lines and four masked passwords counted below. That last
    // run fails, so ok() cannot be used here.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"credit", "--trace"},
             {"send", "--trace", "--json", "--from", "10001370", "--to", "09121234567", "--text", "hi"},
             {"inbox", "--trace"},
             {"credit", "--trace", "--address", server.endpointUrl() + "/missing"},
         }) {
        const RunResult r = tavrik.run(arguments);
        everything += r.out + r.err;
        EXPECT_EQ(r.err.find("bulk-Secret-1370"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("bulk-Secret-1370"), std::string::npos) << r.out;
    }
    // The description's fetch in one line each run, its body left out.
    EXPECT_EQ(countOf(everything, "* description " + location() + ": "), 3u) << everything;
    EXPECT_EQ(everything.find("GET /TavrikWebservice.svc?wsdl"), std::string::npos);
    EXPECT_EQ(everything.find("definitions"), std::string::npos);
    EXPECT_NE(everything.find("> POST /TavrikWebservice.svc HTTP/1.1\n> Host: "), std::string::npos);
    EXPECT_NE(everything.find("> SOAPAction: \"http://tempuri.org/ITavrikWebservice/GroupSms\"\n"), std::string::npos);
    EXPECT_NE(everything.find("<Username>bulk</Username><Password>***</Password>"), std::string::npos);
    EXPECT_NE(everything.find("< HTTP/1.1 200 OK\n"), std::string::npos);
    // The full 250000 appears because the credit is read before the send that charges this
    // account.
    EXPECT_NE(everything.find("<GetCreditResult>250000</GetCreditResult>"), std::string::npos);
    EXPECT_NE(everything.find("< HTTP/1.1 404 "), std::string::npos);
    EXPECT_EQ(countOf(everything, "<Password>***</Password>"), 4u);
}

}  // namespace
