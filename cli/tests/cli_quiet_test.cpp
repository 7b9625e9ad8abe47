// --quiet against loopback servers: each case runs with and without it, and
// the two runs must write the same standard output and exit alike, while
// standard error under --quiet keeps only the errors the case names. The
// run without it shows that the case has notes to drop.
#include <gtest/gtest.h>

#include "four_recipients.h"
#include "journal/journal.h"
#include "scripted_answers.h"

namespace {

using tavrik::test::LoopbackServer;
using tavrik::test::ScriptedReply;

const std::string kNs = tavrik::settings::serviceNamespace;

ScriptedReply sentTwo() { return groupSmsAnswer("Successful", "<long>1</long><long>2</long>"); }

ScriptedReply notHeld() {
    return xmlAnswer(
        200, "OK",
        soapEnvelope("<GetSmsDeliveryWithClientIdResponse xmlns=\"" + kNs +
                     "\"><GetSmsDeliveryWithClientIdResult><SmsStatus>NotFound</SmsStatus><TavrikId>0"
                     "</TavrikId></GetSmsDeliveryWithClientIdResult></GetSmsDeliveryWithClientIdResponse>"));
}

class Quiet : public AgainstLoopback {
protected:
    Quiet() : AgainstLoopback("pw") {}

    // A journal of four recipients in batches of two whose first request
    // was in flight when the send stopped, at this server.
    std::string stoppedJournal(const std::string& name, const LoopbackServer& at) {
        std::string file = (tavrik.home() / name).string();
        auto journal = Journal::create(file, fourRecipients(2, at.url("/svc"), "demo"));
        journal->awaitMark(journal->markInFlight({0, 1}));
        return file;
    }
};

TEST_F(Quiet, KeepsTheResultsAndTheErrorsAndDropsEverythingElse) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<ScriptedReply> replies;  // then the default: sent
        std::string note;                    // a note the run without --quiet writes
        std::string errors;                  // all that standard error holds under --quiet (ADDRESS: the server's)
        int code;
    };
    const std::string six = "09120000001,09120000002,,09120000003,09120000002,09120000004";
    const std::string journal = (tavrik.home() / "quiet.journal").string();
    const std::vector<Case> cases{
        {"a send of two batches with an empty entry and a duplicate, its journal, summary and bar",
         {"send", "--from", "10001370", "--to", six, "--text", "x", "--batch", "2", "--journal", journal},
         {},
         "tavrik: 4 recipients in 2 batches: 4 sent, 0 refused, 0 unknown, 0 not sent\n",
         "",
         0},
        {"the same as JSON: the summary document stays on standard output",
         {"send", "--from", "10001370", "--to", six, "--text", "x", "--batch", "2", "--journal", journal, "--json"},
         {},
         "tavrik: 1 duplicate sent once",
         "",
         0},
        {"a pause of SiteUpdating",
         {"send", "--from", "10001370", "--to", "09120000001,09120000002", "--text", "x"},
         {groupSmsAnswer("SiteUpdating", "")},
         "tavrik: the service is being updated; trying again in 1 s\n",
         "",
         0},
        {"a read-only call tried again after a 503",
         {"senders", "--retries", "1"},
         {ScriptedReply::answer(503, "Service Unavailable", {}, ""),
          xmlAnswer(200, "OK",
                    soapEnvelope("<GetSenderNumbersResponse xmlns=\"" + kNs +
                                 "\"><GetSenderNumbersResult><string>10001370</string></GetSenderNumbersResult>"
                                 "</GetSenderNumbersResponse>"))},
         "; trying again in ",
         "",
         0},
        {"a verdict that stops the send",
         {"send", "--from", "10001370", "--to", six, "--text", "x", "--batch", "2", "--journal", journal},
         {groupSmsAnswer("InsufficientCredit", "")},
         "tavrik: to go on",
         "tavrik: stopped: the verdict InsufficientCredit refuses every batch alike\n",
         7},
        {"a batch that fails",
         {"send", "--from", "10001370", "--to", six, "--text", "x", "--batch", "2", "--no-journal"},
         {sentTwo(), ScriptedReply::answer(413, "Payload Too Large", {}, "")},
         "run the same command with --skip 2\n",
         "tavrik: Payload Too Large (413) - 'ADDRESS'\ntavrik: batch 2 of 2 (recipients 3 to 4): not sent\n",
         4},
    };
    for (const Case& c : cases) {
        RunResult runs[2];
        std::string errors = c.errors;
        for (const bool quiet : {false, true}) {
            LoopbackServer one;
            for (const ScriptedReply& reply : c.replies) one.enqueue(reply);
            one.setDefaultReply(sentTwo());
            std::filesystem::remove(journal);
            tavrik.errIsTerminal = true;  // where the bar would run
            const std::string address = one.url("/TavrikWebservice.svc");
            tavrik.env["TAVRIK_ADDRESS"] = address;
            if (const std::size_t at = errors.find("ADDRESS"); quiet && at != std::string::npos)
                errors.replace(at, 7, address);
            std::vector<std::string> arguments = c.arguments;
            if (quiet) arguments.insert(arguments.begin(), "--quiet");
            runs[quiet] = tavrik.run(arguments);
            EXPECT_EQ(runs[quiet].code, c.code) << c.what << (quiet ? " (quiet): " : ": ") << runs[quiet].err;
        }
        EXPECT_NE(runs[0].err.find(c.note), std::string::npos) << c.what << ": " << runs[0].err;
        EXPECT_EQ(runs[1].err, errors) << c.what;
        EXPECT_EQ(runs[1].out, runs[0].out) << c.what;
    }
}

// A resume's reconciliation and summary are notes too; its results are not.
TEST_F(Quiet, KeepsAResumesResultsAndDropsItsReconciliation) {
    RunResult runs[2];
    for (const bool quiet : {false, true}) {
        LoopbackServer one;
        one.enqueue(notHeld());
        one.enqueue(notHeld());
        one.setDefaultReply(sentTwo());
        const std::string file = stoppedJournal(quiet ? "quiet.journal" : "loud.journal", one);
        std::vector<std::string> arguments{"resume", file, "--reconcile-after", "0", "--json"};
        if (quiet) arguments.push_back("--quiet");
        runs[quiet] = tavrik.run(arguments);
        EXPECT_EQ(runs[quiet].code, 0) << runs[quiet].err;
        EXPECT_EQ(one.requestCount(), 4u);
        // The journal's path is in the summary document: the same for both.
        const std::size_t at = runs[quiet].out.find(file);
        if (at != std::string::npos) runs[quiet].out.replace(at, file.size(), "JOURNAL");
    }
    EXPECT_NE(runs[0].err.find("in flight when the send stopped: the provider holds 0 of 2"), std::string::npos)
        << runs[0].err;
    EXPECT_EQ(runs[1].err, "");
    EXPECT_NE(runs[1].out.find("\"reconciled\":{\"first\":1,\"recipients\":2,\"held\":0}"), std::string::npos)
        << runs[1].out;
    EXPECT_EQ(runs[1].out, runs[0].out);
}

// A usage error is an error: --quiet does not hide it.
TEST_F(Quiet, NeverHidesAUsageError) {
    const RunResult r = tavrik.run({"--quiet", "send", "--batch", "many"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("tavrik: ", 0), 0u) << r.err;
}

}  // namespace
