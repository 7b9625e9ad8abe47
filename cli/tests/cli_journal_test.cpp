// The journal of a bulk send: the module's file on its own (what it replays,
// its lock, a file left unwritten), the identifiers tavrik gives, and resume
// against the sandbox in-process: a send stopped by its credit goes on
// after a top-up, and a request in flight is reconciled so that only the
// messages the provider does not hold are sent again.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "four_recipients.h"
#include "journal/journal.h"
#include "journal/own_identifiers.h"
#include "run_tavrik.h"
#include "running_server.h"
#include "test_account.h"

namespace {

namespace sandbox = tavrik::sandbox;
namespace fs = std::filesystem;

SendSpec threeMessages() {
    SendSpec spec;
    spec.operation = "PtpSms";
    spec.sender = "10001370";
    spec.batchSize = 2;
    spec.numbers = {"09120000001", "09120000002", "09120000003"};
    spec.texts = {"one", "two, with a comma\nand a line", "three"};
    spec.yourIds = {7, 9, 8};
    spec.user = "demo";
    return spec;
}

class JournalFile : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (tavrik.home() / name).string(); }
    TavrikRunner tavrik;  // for its private folder
};

TEST_F(JournalFile, ReplaysEveryEndOfARequestAfterItIsOpenedAgain) {
    const std::string file = path("a.journal");
    {
        auto journal = Journal::create(file, threeMessages());
        const std::int64_t first = journal->markInFlight({0, 1});
        journal->awaitMark(first);
        journal->recordEnd(first, BatchEnd::split, "ReceptionNumberIsIncorrect", {});
        const std::int64_t alone = journal->markInFlight({0});
        journal->recordEnd(alone, BatchEnd::refused, "ReceptionNumberIsIncorrect", {});
        const std::int64_t other = journal->markInFlight({1});
        journal->recordEnd(other, BatchEnd::sent, "Successful", {501});
        journal->markInFlight({2});  // its answer never comes
        journal->flush();
    }
    const auto journal = Journal::open(file);
    EXPECT_EQ(journal->spec().texts, threeMessages().texts);
    EXPECT_EQ(journal->spec().yourIds, threeMessages().yourIds);
    const SendProgress& p = journal->progress();
    EXPECT_EQ(p.states, (std::vector<MessageState>{MessageState::refused, MessageState::sent, MessageState::inFlight}));
    EXPECT_EQ(p.verdicts[0], "ReceptionNumberIsIncorrect");
    EXPECT_EQ(p.tavIds[1], 501);
    ASSERT_EQ(journal->inFlight().size(), 1u);
    EXPECT_EQ(journal->inFlight().front().positions, std::vector<std::int64_t>{2});

    // Reconciled: held messages are sent, the others pending again.
    journal->recordEnd(journal->inFlight().front().id, BatchEnd::reconciled, {}, {kNotHeld});
    journal->flush();
    SendSpec spec;
    SendProgress reread;
    Journal::read(file, spec, reread);
    EXPECT_EQ(reread.states[2], MessageState::pending);
}

TEST_F(JournalFile, IsHeldByOneTavrikAndAnUnwrittenFileIsWrittenAfresh) {
    const std::string file = path("b.journal");
    auto journal = Journal::create(file, threeMessages());
    try {
        Journal::open(file);
        ADD_FAILURE() << "opened twice";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("in use by another tavrik"), std::string::npos) << error.what();
    }
    journal.reset();
    EXPECT_THROW(Journal::create(file, threeMessages()), JournalError);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // An empty file is what a tavrik killed while writing the journal leaves.
    const std::string empty = path("c.journal");
    std::ofstream(empty).close();
    SendSpec spec;
    SendProgress progress;
    try {
        Journal::read(empty, spec, progress);
        ADD_FAILURE() << "an empty file read as a journal";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("holds no send"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Journal::create(empty, threeMessages())->spec().numbers.size(), 3u);

    const std::string other = path("d.txt");
    std::ofstream(other) << "not a database, but someone's file";
    EXPECT_THROW(Journal::create(other, threeMessages()), JournalError);
    std::ifstream kept(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a database, but someone's file");
}

// A tavrik killed in the middle of a write to its journal leaves a hot
// rollback journal beside it (as when it is killed while the file is
// switched to its write-ahead log). Listing the sends and choosing the one
// to resume read the file first: they must mend it, not refuse it as
// "attempt to write a readonly database".
TEST_F(JournalFile, IsReadAfterATavrikWasKilledWhileWritingIt) {
    const std::string file = path("killed.journal");
    Journal::create(file, threeMessages()).reset();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A write that spills pages into the file before it commits, then
        // an end without rollback: what a kill leaves.
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=DELETE; PRAGMA cache_size=1; BEGIN;"
                     "CREATE TABLE padding(bytes BLOB);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                     " INSERT INTO padding SELECT randomblob(4000) FROM n;",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(file + "-journal")) << "no hot journal left";

    SendSpec spec;
    SendProgress progress;
    ASSERT_NO_THROW(Journal::read(file, spec, progress));
    EXPECT_EQ(spec.numbers, threeMessages().numbers);
    EXPECT_EQ(progress.states, std::vector<MessageState>(3, MessageState::pending));
    EXPECT_FALSE(fs::exists(file + "-journal"));
    EXPECT_EQ(Journal::open(file)->spec().texts, threeMessages().texts);
}

TEST_F(JournalFile, OwnIdentifiersArePositiveAndNeverGivenTwice) {
    const std::string state = path("state");
    const std::int64_t a = reserveIdentifiers(state, 1000);
    const std::int64_t b = reserveIdentifiers(state, 1);
    const std::int64_t c = reserveIdentifiers(state, 5);
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a + 1000);
    EXPECT_GE(c, b + 1);
}

sandbox::Account smallAccount() { return testAccount("small", "small-Secret-1370", 5); }

class ResumeAgainstSandbox : public ::testing::Test {
protected:
    ResumeAgainstSandbox() {
        tavrik.env["TAVRIK_ADDRESS"] = server.endpointUrl();
        tavrik.env["TAVRIK_USERNAME"] = "small";
        tavrik.env["TAVRIK_PASSWORD"] = "small-Secret-1370";
    }
    std::int32_t credit() {
        sandbox::Credentials security;
        security.username = "small";
        security.password = "small-Secret-1370";
        return server.provider().credit(security);
    }
    void topUp(std::int32_t units) {
        server.provider().changeAccount("small", [units](sandbox::Account& a) { a.credit += units; });
    }
    std::string numbers(int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += "0912000000" + std::to_string(i) + "\n";
        return list;
    }

    sandbox::SystemClock clock;
    sandbox::testing::RunningServer server{{smallAccount()}, clock};
    TavrikRunner tavrik;
};

TEST_F(ResumeAgainstSandbox, ASendStoppedByItsCreditGoesOnAfterATopUpWithExactlyTheRest) {
    const RunResult stopped = tavrik.run(
        {"send", "--from", "10001370", "--to-file", "-", "--text", "hi", "--batch", "3", "--json"}, numbers(8));
    EXPECT_EQ(stopped.code, 7) << stopped.err;
    EXPECT_NE(stopped.err.find("tavrik: 8 recipients in 3 batches: 3 sent, 0 refused, 0 unknown, 5 not sent\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.err.find("tavrik: stopped: the verdict InsufficientCredit refuses every batch alike\n"),
              std::string::npos);
    EXPECT_EQ(credit(), 2);
    const RunResult listed = tavrik.run({"sends"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find("  stopped  GroupSms by small at "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(": 8 recipients, 3 sent, 0 refused, 0 unknown, 5 not sent\n"), std::string::npos);

    topUp(100);
    // Without a journal named, the one unfinished send.
    const RunResult resumed = tavrik.run({"resume", "--json"});
    EXPECT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(countOf(resumed.out, "\"outcome\":\"sent\""), 2u) << resumed.out;
    EXPECT_NE(resumed.out.find("\"first\":4,\"recipients\":3,"), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("\"sent\":8,\"refused\":0,\"unknown\":0,\"notSent\":0,"), std::string::npos);
    EXPECT_EQ(credit(), 102 - 5);
    EXPECT_NE(tavrik.run({"sends"}).out.find("  done  "), std::string::npos);
    const RunResult none = tavrik.run({"resume"});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("no unfinished send"), std::string::npos) << none.err;
}

TEST_F(ResumeAgainstSandbox, ARequestInFlightIsReconciledAndOnlyWhatTheProviderLacksIsSentAgain) {
    topUp(100);
    const SendSpec spec = fourRecipients(4, server.endpointUrl(), "small");
    const std::string file = (tavrik.home() / "lost.journal").string();
    {
        // The request of all four left, and only two reached the provider.
        auto journal = Journal::create(file, spec);
        journal->awaitMark(journal->markInFlight({0, 1, 2, 3}));
    }
    const RunResult half = tavrik.run({"send", "--no-journal", "--from", "10001370", "--to", "09120000001,09120000003",
                                       "--text", "hi", "--client-ids", "41,43"});
    ASSERT_EQ(half.code, 0) << half.err;
    EXPECT_EQ(credit(), 103);

    // The account is the journal's; another is refused.
    const RunResult other = tavrik.run({"resume", file, "--user", "demo"});
    EXPECT_EQ(other.code, 2);
    EXPECT_NE(other.err.find("--user differs from the journal's"), std::string::npos) << other.err;

    tavrik.env.erase("TAVRIK_ADDRESS");  // the journal's provider serves
    const RunResult r = tavrik.run({"resume", file, "--reconcile-after", "0", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("tavrik: recipients 1 to 4, in flight when the send stopped: the provider holds 2 of 4; the "
                         "other 2 are sent again\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("{\"operation\":\"GetSmsDeliveryWithClientId\",\"reconciled\":{\"first\":1,\"recipients\":4,"
                         "\"held\":2}}\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"first\":2,\"recipients\":2,\"outcome\":\"sent\""), std::string::npos) << r.out;
    EXPECT_EQ(credit(), 101);
    SendSpec reread;
    SendProgress progress;
    Journal::read(file, reread, progress);
    EXPECT_EQ(progress.states, std::vector<MessageState>(4, MessageState::sent));
    EXPECT_NE(progress.tavIds[0], 0);
}

}  // namespace
