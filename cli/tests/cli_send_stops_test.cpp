// Where a send stops and how it says to go on, against loopback servers
// that answer each batch as the test scripts: the --skip of a send without
// a journal leaves out exactly what was done (a batch not sent included),
// a verdict of the whole send stops it, SiteUpdating is tried again, and
// standard output that cannot be written ends the send between batches.
#include <gtest/gtest.h>

#include <regex>
#include <streambuf>

#include "scripted_answers.h"
#include "send/verdicts.h"

namespace {

using tavrik::test::LoopbackServer;
using tavrik::test::ScriptedReply;

const std::string kNs = tavrik::settings::serviceNamespace;

// The identifiers are left empty for a verdict that accepts nothing.
ScriptedReply verdict(const std::string& status, const std::string& ids = "") { return groupSmsAnswer(status, ids); }

// Two identifiers, one for each number of a batch of two. Every batch gets the same pair, as these
// tests look at counts and not at the identifiers.
ScriptedReply sentTwo() { return verdict("Successful", "<long>1</long><long>2</long>"); }

// Six numbers, three batches of two.
const std::vector<std::string> kSixInThree{
    "send",   "--from", "10001370", "--to", "09120000001,09120000002,09120000003,09120000004,09120000005,09120000006",
    "--text", "x",      "--batch",  "2"};

// The first list is taken by value, so the shared kSixInThree stays as it is and every run adds
// its options to a fresh copy.
std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Tests with one script use the server of the base class; those that loop over cases start a
// server for each and point the command at it with --address.
class SendStops : public AgainstLoopback {
protected:
    SendStops() : AgainstLoopback("pw") {}
};

TEST_F(SendStops, TheSkipHintLeavesOutExactlyWhatWasDone) {
    struct Case {
        const char* what;
        std::vector<ScriptedReply> replies;  // then the default: sent
        std::size_t requests;
        // Ends with the line break, so that "--skip 2" cannot be matched by a longer number such
        // as 20.
        std::string hint;  // empty: none
        int code;
    };
    const std::string tooLarge = "Payload Too Large";
    // The number to skip is that of the recipients in batches done or possibly done. A 413 on the
    // second batch means its two were not taken, so 2 is given and the rest starts at recipient 3.
    // When the answer is lost, the service may have taken the batch; sending it again could reach
    // people twice, so its two count as well and the hint is 4. In each row with a hint the
    // request that failed is the last one made.
    const std::vector<Case> cases{
        {"the second batch is refused by status, so it is not sent",
         {sentTwo(), ScriptedReply::answer(413, tooLarge, {}, "")},
         2,
         "recipients 3 to 6 were not sent; to send them, run the same command with --skip 2\n",
         4},
        {"the last batch is not sent",
         {sentTwo(), sentTwo(), ScriptedReply::answer(413, tooLarge, {}, "")},
         3,
         "recipients 5 to 6 were not sent; to send them, run the same command with --skip 4\n",
         4},
        {"the first batch is not sent",
         {ScriptedReply::answer(413, tooLarge, {}, "")},
         1,
         "recipients 1 to 6 were not sent; to send them, run the same command with --skip 0\n",
         4},
        {"the answer to the second was lost: it is not sent again",
         {sentTwo(), ScriptedReply::raw("", true)},
         2,
         "recipients 5 to 6 were not sent; to send them, run the same command with --skip 4\n",
         4},
        {"a verdict of the whole send on the second batch",
         {sentTwo(), verdict("InsufficientCredit")},
         2,
         "recipients 3 to 6 were not sent; to send them, run the same command with --skip 2\n",
         7},
        {"every batch sent", {}, 3, "", 0},
    };
    for (const Case& c : cases) {
        // A server for each case, so that no scripted reply and no request of an earlier case is
        // counted here.
        LoopbackServer one;
        for (const ScriptedReply& reply : c.replies) one.enqueue(reply);
        one.setDefaultReply(sentTwo());
        // Without a journal there is nothing to resume from, which is why the hint is a --skip and
        // not a resume command.
        const RunResult r = tavrik.run(with(kSixInThree, {"--no-journal", "--address", one.url("/svc")}));
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
        EXPECT_EQ(one.requestCount(), c.requests) << c.what;
        if (c.hint.empty()) {
            EXPECT_EQ(r.err.find("--skip"), std::string::npos) << c.what << ": " << r.err;
        } else {
            EXPECT_NE(r.err.find("tavrik: " + c.hint), std::string::npos) << c.what << ": " << r.err;
        }
        // The JSON summary gives the same point.
        LoopbackServer again;
        for (const ScriptedReply& reply : c.replies) again.enqueue(reply);
        again.setDefaultReply(sentTwo());
        // Kept in a named variable because the match below holds iterators into json.out, which
        // must outlive it.
        const RunResult json =
            tavrik.run(with(kSixInThree, {"--no-journal", "--json", "--address", again.url("/svc")}));
        std::smatch m;
        const bool hasSkip = std::regex_search(json.out, m, std::regex("\"skip\":([0-9]+)"));
        // The field must be absent, not zero, when everything was sent: a skip of 0 is a real
        // answer, given when the first batch was not sent.
        EXPECT_EQ(hasSkip, !c.hint.empty()) << c.what << ": " << json.out;
        if (hasSkip) {
            EXPECT_NE(c.hint.find("--skip " + m[1].str() + "\n"), std::string::npos) << c.what;
        }
    }
}

TEST_F(SendStops, AVerdictOfTheWholeSendStopsItWithTheResumeCommand) {
    // Each of these is a verdict that the next batch would get too. The first batch is sent and
    // the second gets the verdict, so the third must never be requested.
    for (const char* status : {"InsufficientCredit", "PanelIsBlocked", "PrivateNumberIsDisable", "ForbiddenHours",
                               "ArgumentIsNullOrIncorrect", "SentTypeIsIncorrect", "Filtered"}) {
        LoopbackServer one;
        one.enqueue(sentTwo());
        one.setDefaultReply(verdict(status));
        // A journal for each status, so that no run meets the records of the one before.
        const std::string journal = (tavrik.home() / (std::string(status) + ".journal")).string();
        const RunResult r =
            tavrik.run(with(kSixInThree, {"--json", "--address", one.url("/svc"), "--journal", journal}));
        EXPECT_EQ(r.code, 7) << status;
        EXPECT_EQ(one.requestCount(), 2u) << status;
        // The batch that got the verdict counts as not sent, not as refused: 2 of its recipients
        // and 2 of the third batch make the 4. That leaves them for the resume command to send.
        EXPECT_NE(r.err.find("tavrik: 6 recipients in 3 batches: 2 sent, 0 refused, 0 unknown, 4 not sent\n"),
                  std::string::npos)
            << status << r.err;
        EXPECT_NE(r.err.find("tavrik: stopped: the verdict " + std::string(status) + " refuses every batch alike\n"),
                  std::string::npos)
            << r.err;
        // The option --json of this run is carried into the command, so the resumed send prints in
        // the same form.
        EXPECT_NE(r.err.find("tavrik resume " + journal + " --json\n"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("\"stoppedBy\":\"" + std::string(status) + "\",\"journal\":\"" + journal +
                             "\",\"resume\":\"tavrik resume " + journal + " --json\"}}\n"),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(SendStops, SiteUpdatingIsTriedAgainAfterAPause) {
    server.enqueue(verdict("SiteUpdating"));
    server.setDefaultReply(sentTwo());
    const RunResult r = tavrik.run({"send", "--from", "10001370", "--to", "09120000001,09120000002", "--text", "x"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The verdict means that the batch was not taken, so the same two numbers go out again in a
    // second request, as the bodies below show.
    EXPECT_EQ(server.requestCount(), 2u);
    for (std::size_t i : {0u, 1u})
        EXPECT_NE(server.request(i).body.find("<string>09120000001</string><string>09120000002</string>"),
                  std::string::npos);
    EXPECT_NE(r.err.find("tavrik: the service is being updated; trying again in 1 s\n"), std::string::npos) << r.err;
    // The first verdict leaves no mark on the totals: a batch that succeeds on a later try counts
    // only as sent.
    EXPECT_NE(r.err.find("2 sent, 0 refused, 0 unknown, 0 not sent\n"), std::string::npos) << r.err;
}

TEST(SiteUpdatingPauses, DoubleFromOneSecondAndEndAfterTheFifth) {
    std::vector<long> pauses;
    // The loop ends at the first retry without a pause. That is the sixth, so a batch waits at
    // most 1 + 2 + 4 + 8 + 16 = 31 seconds in all.
    for (int retry = 1; const auto pause = siteUpdatingPause(retry); ++retry) pauses.push_back(long(pause->count()));
    EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16}));
    // Retries count from 1, so 0 has no pause either.
    EXPECT_FALSE(siteUpdatingPause(0));
}

// A stream buffer that takes `room` bytes and then refuses every write, as a
// full disk or a closed pipe does.
class FillingBuffer : public std::streambuf {
public:
    explicit FillingBuffer(std::size_t room) : room_(room) {}
    std::string written;

protected:
    // No put area is ever set, so single characters arrive here; they go through xsputn to keep
    // the limit in one place. An eof carries no character to store and is answered with success.
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    // A write is taken whole or not at all: with 150 of 200 bytes held, one of 60 returns 0 and
    // changes nothing. So `written` never ends in the middle of a write.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (written.size() + std::size_t(n) > room_) return 0;
        written.append(s, std::size_t(n));
        return n;
    }

private:
    // The limit for the whole life of the buffer, not what is left of it.
    std::size_t room_;
};

TEST_F(SendStops, OutputThatCannotBeWrittenEndsTheSendBetweenBatchesWithExitOne) {
    server.setDefaultReply(sentTwo());
    // The room is chosen to lie between one batch document and two; a change to the size of these
    // documents can call for another number.
    FillingBuffer full(200);
    tavrik.outBuffer = &full;
    const std::string journal = (tavrik.home() / "full.journal").string();
    const RunResult r = tavrik.run(with(kSixInThree, {"--json", "--journal", journal}));
    EXPECT_EQ(r.code, 1);
    // The first batch's document fits, the second's does not: no third request.
    EXPECT_EQ(server.requestCount(), 2u);
    // The second batch counts as sent although its document was lost, since the service had
    // accepted it. Only the two recipients of the third are left for the resume.
    EXPECT_NE(r.err.find("tavrik: 6 recipients in 3 batches: 4 sent, 0 refused, 0 unknown, 2 not sent\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tavrik: stopped: standard output cannot be written\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tavrik resume " + journal + " --json\n"), std::string::npos) << r.err;
    // One line break means that exactly one complete document got out.
    EXPECT_EQ(countOf(full.written, "\n"), 1u) << full.written;

    // Any command: output that is lost is no success.
    FillingBuffer none(0);
    tavrik.outBuffer = &none;
    // The service answers this request with success, so the exit code 1 below can come only from
    // the output.
    server.enqueue(xmlAnswer(200, "OK",
                             soapEnvelope("<GetCreditResponse xmlns=\"" + kNs +
                                          "\"><GetCreditResult>5</GetCreditResult></GetCreditResponse>")));
    const RunResult credit = tavrik.run({"credit"});
    EXPECT_EQ(credit.code, 1);
    EXPECT_EQ(credit.err, "tavrik: standard output cannot be written\n");
}

}  // namespace
