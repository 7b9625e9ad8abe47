// The two stores behind one interface: the SQLite file, reopened, holds what
// the memory store holds after the same changes; and the file refuses what
// is not its own.
#include "manual_clock.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "soap/endpoint.h"
#include "soap/namespaces.h"
#include "store/memory_store.h"
#include "store/sent_rows.h"
#include "store/sqlite_store.h"
#include "store/sqlite_writer.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ =
            std::filesystem::temp_directory_path() / ("tavrik-store-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string path() const { return (directory_ / "state.db").string(); }
    StoreContents seed() const { return seedContents({testAccount("alice", 100), testAccount("bob", 50)}, start_); }

    // Runs the same changes against a store, as the provider would.
    static void change(Store& store) {
        SentMessage message;
        message.recipient = "9121234567";
        message.text = "سلام";
        message.parts = 1;
        message.sendAt = TimePoint{1714557787000ms};
        message.finalState = SmsStatus::NotDeliverdBlackList;
        message.yourId = 3;
        SentMessage other = message;
        other.yourId.reset();
        other.text = "second";
        for (int i = 0; i < 4; ++i) store.recordSend("alice", 2, {message, other});
        store.recordSend("bob", 1, {other});
        store.setVisited("alice", {1001, 1003}, true);
        ReceivedSms incoming;
        incoming.message = "from the page";
        incoming.senderNumber = 989121234567;
        incoming.receiveNumber = "10001370";
        incoming.receiveDate = TimePoint{1714557790000ms};
        store.addReceived("bob", {incoming, incoming});
        // Deletions reach the file as well.
        EXPECT_TRUE(store.deleteReceived("bob", store.inbox("bob").back().sms.id));
        EXPECT_TRUE(store.deleteReceived("alice", 1002));
        EXPECT_FALSE(store.deleteReceived("alice", 1002));
        EXPECT_TRUE(store.deleteSent(store.recentSent(2).back().tavId));
        EXPECT_FALSE(store.deleteSent(1));
        // The operator's state of a message inside a send, kept beside it.
        EXPECT_TRUE(
            store.setSentState(store.recentSent(3).back().tavId, SmsStatus::OpratorFault, TimePoint{1714557800000ms}));
        Account bob = *store.account("bob");
        bob.credit = 70;
        bob.panelBlocked = true;
        bob.forbiddenHours = ForbiddenHours{23, 7};
        bob.disabledSenderNumbers = {"30001370"};
        store.updateAccount(bob);
    }

    static void expectSameState(const Store& kept, const Store& expected) {
        auto accounts = kept.accounts();
        auto wanted = expected.accounts();
        ASSERT_EQ(accounts.size(), wanted.size());
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            // The file holds a hash in place of the password.
            EXPECT_TRUE(accounts[i].password.empty());
            EXPECT_FALSE(accounts[i].passwordHash.empty());
            accounts[i].passwordHash.clear();
            wanted[i].password.clear();
            EXPECT_EQ(accounts[i], wanted[i]) << wanted[i].username;
            EXPECT_EQ(kept.inbox(wanted[i].username), expected.inbox(wanted[i].username));
        }
        EXPECT_EQ(kept.recentSent(100), expected.recentSent(100));
        EXPECT_EQ(kept.sentByClientId("alice", 3), expected.sentByClientId("alice", 3));
        // Two stores that both lost these would compare equal above.
        EXPECT_FALSE(expected.inbox("bob").empty());
        EXPECT_TRUE(expected.sentByClientId("alice", 3).has_value());
    }

    TimePoint start_ = TimePoint{1714557787000ms};
    std::filesystem::path directory_;
};

TEST_F(StateFile, ReopenedHoldsWhatMemoryHoldsAfterTheSameChangesWithinTheHistoryBound) {
    constexpr HistoryBounds history{5, defaultHistoryBytes};
    MemoryStore memory(seed(), history);
    change(memory);
    {
        SqliteStore file(
            path(), [&] { return seed(); }, history);
        EXPECT_TRUE(file.created());
        change(file);
        expectSameState(file, memory);
    }
    {
        // The view that readers of the file see holds what the store loads.
        SqliteDatabase database(path());
        EXPECT_EQ(readSent(database, std::string("SELECT ") + sentColumns + " FROM sent_message ORDER BY tav_id DESC"),
                  memory.recentSent(100));
    }
    SqliteStore reopened(
        path(), []() -> StoreContents { throw std::logic_error("seeded twice"); }, history);
    EXPECT_FALSE(reopened.created());
    expectSameState(reopened, memory);
    // Alice's five less the one deleted, bob's one.
    EXPECT_EQ(memory.recentSent(100).size(), history.messages);
    // Identifiers go on counting where they stopped.
    EXPECT_EQ(reopened.recordSend("bob", 0, {SentMessage{}}).ids, memory.recordSend("bob", 0, {SentMessage{}}).ids);
}

// Long texts fill the byte bound long before the count bound; the file
// forgets the same messages as memory, and the newest stays however large.
TEST_F(StateFile, TheByteBoundForgetsTheOldestInMemoryAndInTheFile) {
    SentMessage message;
    message.recipient = "9121234567";
    message.text = std::string(1000, 'x');
    const std::size_t each = rememberedBytes(SentMessage{message.tavId, "alice", message.recipient, message.text});
    const HistoryBounds bounds{100, 3 * each};
    MemoryStore memory(seed(), bounds);
    std::vector<std::int64_t> ids;
    {
        SqliteStore file(
            path(), [&] { return seed(); }, bounds);
        for (int i = 0; i < 5; ++i) {
            ids.push_back(memory.recordSend("alice", 0, {message}).ids.front());
            EXPECT_EQ(file.recordSend("alice", 0, {message}).ids.front(), ids.back());
        }
        // Two at once that overflow the bound push out the older ones first.
        const auto pair = memory.recordSend("alice", 0, {message, message}).ids;
        EXPECT_EQ(file.recordSend("alice", 0, {message, message}).ids, pair);
        ids.insert(ids.end(), pair.begin(), pair.end());
    }
    SqliteStore reopened(
        path(), []() -> StoreContents { throw std::logic_error("seeded twice"); }, bounds);
    for (const Store* store : {static_cast<const Store*>(&memory), static_cast<const Store*>(&reopened)}) {
        std::vector<std::int64_t> kept;
        for (const auto& sent : store->recentSent(100)) kept.push_back(sent.tavId);
        EXPECT_EQ(kept, (std::vector<std::int64_t>{ids[6], ids[5], ids[4]}));
        EXPECT_FALSE(store->sent(ids[3]).has_value());
    }
    EXPECT_EQ(memory.historyBytes("alice"), 3 * each);

    SentMessage huge = message;
    huge.text = std::string(10 * each, 'y');
    const auto hugeId = memory.recordSend("alice", 0, {huge}).ids.front();
    ASSERT_EQ(memory.recentSent(100).size(), 1u);
    EXPECT_EQ(memory.recentSent(1).front().tavId, hugeId);
    // Bob's history is his own.
    EXPECT_EQ(memory.recordSend("bob", 0, {message}).ids.size(), 1u);
    EXPECT_TRUE(memory.sent(hugeId).has_value());
}

// Whatever the umask, a new state file and its WAL are the owner's alone;
// an existing file keeps its mode.
// A call that changes a state file waits on the disk, and so does one whose
// SOAPAction does not say what it is: the server hands those to a worker.
// A send does not: its answer is held until its commit without a thread
// waiting. Calls that only read, and every call over the in-memory store, do
// not either.
TEST_F(StateFile, OnlyCallsThatMayChangeTheFileMayWait) {
    ManualClock clock;
    SmsProvider onDisk(std::make_unique<SqliteStore>(path(), [&] { return seed(); }), clock);
    SmsProvider inMemory(std::make_unique<MemoryStore>(seed()), clock);
    const std::string ns = "http://tempuri.org/";
    const SoapEndpoint fileEndpoint(onDisk, ns);
    const SoapEndpoint memoryEndpoint(inMemory, ns);
    const struct {
        std::optional<std::string> action;
        bool waitsOnFile;
    } cases[] = {
        {soapActionFor(ns, "GetCredit"), false},
        {"\"" + soapActionFor(ns, "GetCredit") + "\"", false},
        {soapActionFor(ns, "GetSmsDelivery"), false},
        {soapActionFor(ns, "GetServertime"), false},
        {soapActionFor(ns, "GroupSms"), false},
        {soapActionFor(ns, "PtpSms"), false},
        {soapActionFor(ns, "GetReceiveSms"), true},
        {soapActionFor(ns, "ResetReceiveSmsVisitedStatus"), true},
        {soapActionFor(ns, ""), true},
        {"http://elsewhere.example/GetCredit", true},
        {"", true},
        {std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.value_or("(no SOAPAction)"));
        EXPECT_EQ(fileEndpoint.mayWait(c.action), c.waitsOnFile);
        EXPECT_FALSE(memoryEndpoint.mayWait(c.action));
    }
}

TEST_F(StateFile, ANewFileAndItsWalAreReadableByTheOwnerAlone) {
    const mode_t previous = ::umask(022);
    {
        SqliteStore store(path(), [&] { return seed(); });
        store.awaitDurable(store.recordSend("alice", 1, {SentMessage{}}).durableAt);
        for (const auto& name : {path(), path() + "-wal"}) {
            ASSERT_TRUE(std::filesystem::exists(name)) << name;
            EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << name;
        }
    }
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
    {
        SqliteStore reopened(path(), [&] { return seed(); });
    }
    EXPECT_EQ(std::filesystem::status(path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
    ::umask(previous);
}

// A file's bytes as they are on disk, none for a missing file.
std::string fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(StateFile, KeepsNoPasswordInTheClearAndStillLogsIn) {
    ManualClock clock;
    const Account alice = testAccount("alice", 100);
    {
        SmsProvider provider(std::make_unique<SqliteStore>(path(), [&] { return seed(); }), clock);
    }
    for (const auto& name : {path(), path() + "-wal"})
        EXPECT_EQ(fileBytes(name).find(alice.password), std::string::npos) << name;
    SmsProvider provider(std::make_unique<SqliteStore>(path(), [&] { return seed(); }), clock);
    EXPECT_EQ(provider.credit(loginOf(alice)), 100);
    EXPECT_THROW(provider.credit({alice.username, std::string("wrong")}), LoginFailed);
    EXPECT_EQ(provider.credit(loginOf(alice)), 100);
}

// Opens the file with SQLite directly to prepare it.
void withDatabase(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::string refusalOf(const std::string& path, const std::function<StoreContents()>& seed) {
    try {
        SqliteStore store(path, seed);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "opened";
}

TEST_F(StateFile, RefusesAFileThatIsNotItsOwnOrIsNewerOrInUse) {
    const auto seeding = [&] { return seed(); };
    {
        std::ofstream(path()) << "username = alice\npassword = x\n";
        EXPECT_NE(refusalOf(path(), seeding).find("not a tavrik-sandbox state file (not an SQLite database)"),
                  std::string::npos)
            << refusalOf(path(), seeding);
    }
    std::filesystem::remove(path());
    withDatabase(path(), "CREATE TABLE notes (text TEXT)");
    EXPECT_NE(refusalOf(path(), seeding).find("is not a tavrik-sandbox state file"), std::string::npos);

    std::filesystem::remove(path());
    { SqliteStore created(path(), seeding); }
    const std::string newer = std::to_string(stateSchemaVersion + 1);
    withDatabase(path(), ("PRAGMA user_version = " + newer).c_str());
    EXPECT_NE(refusalOf(path(), seeding).find("written by a newer tavrik-sandbox (state version " + newer),
              std::string::npos)
        << refusalOf(path(), seeding);

    withDatabase(path(), "PRAGMA user_version = 1");
    SqliteStore first(path(), seeding);
    EXPECT_NE(refusalOf(path(), seeding).find("in use by another program"), std::string::npos)
        << refusalOf(path(), seeding);
}

// One integer the SQL answers from the file, read while no store holds it.
std::int64_t integerIn(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

std::string textIn(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string value = "(none)";
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

SendRequest twoRecipients() {
    SendRequest request;
    request.senderNumber = "10001370";
    request.numbers = {"09121234567", "09351234567"};
    request.messages = std::vector<std::string>{"hello"};
    return request;
}

// Sends from many threads at once share commits. Each send's credit and
// its trim of the history reach the file as memory made them, also when
// many sends of two accounts are written by one transaction.
TEST_F(StateFile, ConcurrentSendsCommittedTogetherReopenAsMemoryHeldThem) {
    constexpr HistoryBounds history{25, defaultHistoryBytes};
    constexpr int threads = 16;
    constexpr int sendsEach = 40;
    constexpr std::int32_t credit = 10000;
    const Account alice = testAccount("alice", credit), bob = testAccount("bob", credit);
    const auto seeding = [&] { return seedContents({alice, bob}, start_); };
    ManualClock clock;
    std::vector<SentMessage> held;
    std::set<std::int64_t> acknowledged;
    {
        SmsProvider provider(std::make_unique<SqliteStore>(path(), seeding, history), clock,
                             ProviderSettings{defaultSettleTime, history.messages, history.bytes});
        std::mutex lock;
        std::vector<std::thread> senders;
        senders.reserve(threads);
        for (int t = 0; t < threads; ++t) {
            senders.emplace_back([&, t] {
                const Credentials login = loginOf(t % 2 == 0 ? alice : bob);
                for (int i = 0; i < sendsEach; ++i) {
                    const SendResult result = provider.send(login, twoRecipients());
                    std::lock_guard guard(lock);
                    EXPECT_EQ(result.status, SmsReturn::Successful) << result.explanation;
                    acknowledged.insert(result.tavIds.begin(), result.tavIds.end());
                }
            });
        }
        for (auto& sender : senders) sender.join();
        for (auto& overview : provider.recentSent(1000)) held.push_back(std::move(overview.message));
    }
    ASSERT_EQ(acknowledged.size(), std::size_t{threads * sendsEach * 2});
    ASSERT_EQ(held.size(), 2 * history.messages);
    // The file itself holds the bound, not only what is read back from it.
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message"), static_cast<std::int64_t>(held.size()));
    SqliteStore reopened(
        path(), []() -> StoreContents { throw std::logic_error("seeded twice"); }, history);
    EXPECT_EQ(reopened.recentSent(1000), held);
    for (const char* name : {"alice", "bob"})
        EXPECT_EQ(reopened.account(name)->credit, credit - threads / 2 * sendsEach * 2) << name;
}

// Sends queued while the writer is busy go into one transaction; the file
// then holds what writing them one by one would have left: each owner's
// credit after its last send, and the history trimmed as far as the
// furthest trim among them. Bob's messages lie inside the range of Alice's
// trims and stay.
TEST_F(StateFile, SendsQueuedTogetherAreWrittenAsIfOneByOne) {
    {
        SqliteStore created(path(), [&] { return seed(); });
    }
    const auto sendOf = [](const std::string& owner, std::int64_t credit, std::int64_t firstId,
                           std::optional<IdRange> trim) {
        SendWrite send{owner, credit, trim, {}};
        for (std::int64_t id = firstId; id < firstId + 2; ++id) {
            SentMessage message;
            message.tavId = id;
            message.owner = owner;
            message.recipient = "9121234567";
            message.text = "queued";
            message.parts = 1;
            send.messages.push_back(message);
        }
        return send;
    };
    {
        SqliteDatabase database(path());
        SqliteWriter writer(database);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Holds the writer in its first batch while the sends queue behind.
        writer.queue([released](SqliteDatabase&) { released.wait(); });
        // Alice's history holds two messages.
        writer.queue(sendOf("alice", 98, 100, std::nullopt));
        writer.queue(sendOf("bob", 48, 102, std::nullopt));
        writer.queue(sendOf("alice", 96, 104, IdRange{100, 101}));
        writer.queue(sendOf("alice", 94, 106, IdRange{104, 105}));
        const std::uint64_t last = writer.queue(sendOf("alice", 92, 108, IdRange{106, 107}));
        release.set_value();
        writer.await(last);
    }
    EXPECT_EQ(integerIn(path(), "SELECT credit FROM account WHERE username = 'alice'"), 92);
    EXPECT_EQ(integerIn(path(), "SELECT credit FROM account WHERE username = 'bob'"), 48);
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'alice'"), 2);
    EXPECT_EQ(integerIn(path(), "SELECT min(tav_id) FROM sent_message WHERE owner = 'alice'"), 108);
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'bob'"), 2);
}

// What waits for a commit without a thread (a held answer) is called once
// the commit is on disk, by the writer, and at once when it already is.
TEST_F(StateFile, WhatWaitsForACommitIsCalledOnceItIsMade) {
    {
        SqliteStore created(path(), [&] { return seed(); });
    }
    SqliteDatabase database(path());
    SqliteWriter writer(database);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.queue([released](SqliteDatabase&) { released.wait(); });
    SendWrite send{"alice", 99, std::nullopt, {}};
    SentMessage message;
    message.tavId = 100;
    message.owner = "alice";
    message.recipient = "9121234567";
    send.messages.push_back(message);
    const std::uint64_t ticket = writer.queue(std::move(send));
    std::atomic<std::int64_t> seenInFile{-1};
    writer.whenCommitted(ticket, [&] { seenInFile = integerIn(path(), "SELECT count(*) FROM sent_message"); });
    EXPECT_EQ(seenInFile, -1);
    release.set_value();
    writer.await(ticket);
    EXPECT_EQ(seenInFile, 1);
    bool atOnce = false;
    writer.whenCommitted(ticket, [&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

// The messages sends push out of the history leave the file a few sends'
// worth at a time: not before the batch is full, then in the next commit
// before its rows, and on their own once the delay has passed with no send
// behind them.
TEST_F(StateFile, ForgottenMessagesLeaveTheFileInBatches) {
    {
        SqliteStore created(path(), [&] { return seed(); });
    }
    const auto aliceHolds = [&] {
        return integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'alice'");
    };
    SqliteDatabase database(path());
    std::int64_t id = 100;
    // One message a send, each pushing the one before it out.
    const auto sendOne = [&](SqliteWriter& writer) {
        SendWrite send{"alice", 100, std::nullopt, {}};
        if (id > 100) send.forgotten = IdRange{id - 1, id - 1};
        SentMessage message;
        message.tavId = id++;
        message.owner = "alice";
        message.recipient = "9121234567";
        message.text = "trimmed";
        send.messages.push_back(message);
        writer.await(writer.queue(std::move(send)));
    };
    {
        SqliteWriter writer(database, SqliteWriter::defaultCheckpointPages, TrimBatch{3, std::chrono::hours(1)});
        for (int i = 0; i < 3; ++i) sendOne(writer);
        EXPECT_EQ(aliceHolds(), 3);
        // The third send that pushes messages out fills the batch.
        sendOne(writer);
        EXPECT_EQ(aliceHolds(), 4);
        sendOne(writer);
        EXPECT_EQ(aliceHolds(), 2);
        EXPECT_EQ(integerIn(path(), "SELECT min(tav_id) FROM sent_message WHERE owner = 'alice'"), 103);
    }
    SqliteWriter writer(database, SqliteWriter::defaultCheckpointPages, TrimBatch{100, 20ms});
    sendOne(writer);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (aliceHolds() != 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(aliceHolds(), 1);
}

// Sends of numbered messages, each remembered by its identifier, and what
// the file's bytes still hold of them.
class GoneMessages : public StateFile {
protected:
    static SentMessage numbered(int number, const std::string& text) {
        SentMessage message;
        message.recipient = "91200000" + std::to_string(10 + number);
        message.text = text;
        message.parts = 1;
        return message;
    }

    std::vector<std::int64_t> record(Store& store, std::vector<SentMessage> messages) {
        std::vector<std::int64_t> ids = store.recordSend("alice", 1, messages).ids;
        for (std::size_t i = 0; i < ids.size(); ++i) sent_[ids[i]] = messages[i];
        return ids;
    }

    // Read from the bytes of the database and of its WAL, as they are on
    // disk: a recipient and a text are found there only while they belong
    // to a kept message. SQL would not see a freed page or an old frame.
    void expectFileHoldsWhatIsKept(const std::vector<SentMessage>& kept) const {
        const std::string database = fileBytes(path()), wal = fileBytes(path() + "-wal");
        const auto fileHolds = [&](const std::string& text) {
            return database.find(text) != std::string::npos || wal.find(text) != std::string::npos;
        };
        for (const auto& [id, message] : sent_) {
            const auto isKept = [id = id](const SentMessage& k) { return k.tavId == id; };
            const auto hasText = [&text = message.text](const SentMessage& k) { return k.text == text; };
            EXPECT_EQ(fileHolds(message.recipient), std::any_of(kept.begin(), kept.end(), isKept)) << message.recipient;
            EXPECT_EQ(fileHolds(message.text), std::any_of(kept.begin(), kept.end(), hasText)) << message.text;
        }
    }

    std::map<std::int64_t, SentMessage> sent_;
};

// A message the operator deletes, or a trim pushes out of a row it cuts
// into, leaves no recipient or text of its own in the file; a text stays
// only while a kept message of its row still has it. The rest reads back.
TEST_F(GoneMessages, WhatIsGoneLeavesItsRowAndTheRestReadsBack) {
    const HistoryBounds bounds{6, defaultHistoryBytes};
    std::vector<SentMessage> kept;
    std::vector<std::int64_t> shared;
    {
        SqliteStore store(
            path(), [&] { return seed(); }, bounds);
        // One text each, the first the row's; then one text for all.
        const auto own = record(store, {numbered(1, "text-one"), numbered(2, "text-two"), numbered(3, "text-three")});
        shared = record(store, {numbered(4, "text-shared"), numbered(5, "text-shared"), numbered(6, "text-shared")});
        EXPECT_TRUE(store.deleteSent(own[0]));
        EXPECT_TRUE(store.deleteSent(own[1]));
        EXPECT_TRUE(store.deleteSent(shared[1]));
        kept = store.recentSent(100);
    }
    ASSERT_EQ(kept.size(), 3u);
    expectFileHoldsWhatIsKept(kept);
    {
        SqliteStore store(
            path(), [] { return StoreContents{}; }, bounds);
        EXPECT_EQ(store.recentSent(100), kept);
        // The last two push the oldest kept out: the first row goes whole,
        // then the second is cut into.
        for (int i = 7; i <= 11; ++i) record(store, {numbered(i, "text-" + std::to_string(i))});
        kept = store.recentSent(100);
    }
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(kept.back().tavId, shared[2]);
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_send WHERE first_kept > first_id"), 1);
    expectFileHoldsWhatIsKept(kept);
    SqliteStore reopened(
        path(), [] { return StoreContents{}; }, bounds);
    EXPECT_EQ(reopened.recentSent(100), kept);
}

// Runs SQL on the file and leaves its WAL behind, as a crash would: the WAL
// is copied before the connection closes (copying it into the database and
// deleting it), and put back after.
void withDatabaseLeavingWal(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const std::string wal = path + "-wal", kept = path + "-wal.kept";
    std::filesystem::copy_file(wal, kept);
    sqlite3_close(db);
    std::filesystem::rename(kept, wal);
}

// Version 4 only marked a message the operator deleted, and only moved its
// row's first kept message past those a trim cut off: their recipients and
// texts stayed in the rows. Such a file, its WAL as a crash left it, loses
// them when opened, and what is kept reads back as before.
TEST_F(GoneMessages, AVersion4FileLosesWhatIsGoneWhenOpened) {
    std::vector<std::int64_t> own, shared, single;
    {
        SqliteStore store(path(), [&] { return seed(); });
        own = record(store, {numbered(1, "text-a1"), numbered(2, "text-a2"), numbered(3, "text-a3")});
        shared = record(store, {numbered(4, "text-b"), numbered(5, "text-b"), numbered(6, "text-b")});
        single = record(store, {numbered(7, "text-c")});
    }
    // The rows as their sends wrote them, before anything was gone.
    withDatabase(path(), "CREATE TABLE written AS SELECT first_id, text, messages FROM sent_send");
    const HistoryBounds bounds{6, defaultHistoryBytes};
    std::vector<SentMessage> kept;
    {
        // Memory keeps six of the seven: the first is cut off its row.
        SqliteStore store(
            path(), [] { return StoreContents{}; }, bounds);
        EXPECT_TRUE(store.deleteSent(own[2]));
        EXPECT_TRUE(store.deleteSent(shared[1]));
        EXPECT_TRUE(store.deleteSent(single[0]));
        kept = store.recentSent(100);
    }
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(
        textIn(path(),
               "SELECT group_concat(cut) FROM (SELECT first_kept - first_id AS cut FROM sent_send ORDER BY first_id)"),
        "1,0,0");
    // The rows put back as they were written, as version 4 left them.
    withDatabaseLeavingWal(path(),
                           "UPDATE sent_send SET text = w.text, messages = w.messages FROM written AS w "
                           "WHERE w.first_id = sent_send.first_id; DROP TABLE written; PRAGMA user_version = 4");
    for (const auto& name : {path(), path() + "-wal"}) {
        for (const std::int64_t id : {own[0], own[2], shared[1], single[0]})
            EXPECT_NE(fileBytes(name).find(sent_[id].recipient), std::string::npos) << name << " " << id;
    }
    {
        SqliteStore store(
            path(), []() -> StoreContents { throw std::logic_error("seeded twice"); }, bounds);
        EXPECT_EQ(store.recentSent(100), kept);
        // Already while it runs: the open copied the WAL into the database.
        expectFileHoldsWhatIsKept(kept);
    }
    expectFileHoldsWhatIsKept(kept);
    EXPECT_EQ(integerIn(path(), "PRAGMA user_version"), stateSchemaVersion);
    SqliteStore reopened(
        path(), [] { return StoreContents{}; }, bounds);
    EXPECT_EQ(reopened.recentSent(100), kept);
    // The deleted marks stay: the newest message's identifier is not given
    // again.
    EXPECT_EQ(reopened.recordSend("alice", 1, {numbered(8, "text-d")}).ids, std::vector<std::int64_t>{single[0] + 1});
}

// Killed while trims still wait, the file holds messages memory had
// forgotten; the restart forgets them again under the same bounds, and
// every acknowledged send is there, charged once.
TEST_F(StateFile, TrimsACrashLeftUndoneAreMadeAtTheRestart) {
    const HistoryBounds bounds{2, defaultHistoryBytes};
    const auto seeding = [&] { return seed(); };
    EXPECT_EXIT(
        {
            SqliteStore store(path(), seeding, bounds, TrimBatch{100, std::chrono::hours(1)});
            std::uint64_t durable = 0;
            for (int i = 0; i < 5; ++i) durable = store.recordSend("alice", 1, {SentMessage{}}).durableAt;
            store.awaitDurable(durable);
            // As a kill -9 would: no destructor runs.
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'alice'"), 5);
    {
        SqliteStore reopened(path(), seeding, bounds);
        EXPECT_EQ(reopened.recentSent(10).size(), 2u);
        EXPECT_EQ(reopened.account("alice")->credit, 95);
    }
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'alice'"), 2);
    EXPECT_EQ(integerIn(path(), "SELECT min(tav_id) FROM sent_message WHERE owner = 'alice'"), firstTavId + 3);
}

// A row's state is the one most of its messages settle in, so that in a
// group send whose first recipient alone settles otherwise only that one
// names its state; read back, every message has its own.
TEST_F(StateFile, AGroupSendNamesOnlyTheStatesThatDifferFromMostOfItsMessages) {
    std::vector<SentMessage> messages(3);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        messages[i].recipient = "912123456" + std::to_string(i);
        messages[i].text = "group";
        messages[i].parts = 1;
        messages[i].sendAt = start_;
        messages[i].finalState = i == 0 ? SmsStatus::NotDeliverdBlackList : SmsStatus::Sent;
    }
    std::vector<SentMessage> held;
    {
        SqliteStore store(path(), [&] { return seed(); });
        store.awaitDurable(store.recordSend("alice", 3, messages).durableAt);
        held = store.recentSent(10);
    }
    EXPECT_EQ(textIn(path(), "SELECT final_state || ' ' || messages FROM sent_send"),
              R"(Sent [["9121234560",null,"NotDeliverdBlackList"],["9121234561"],["9121234562"]])");
    SqliteStore reopened(path(), [] { return StoreContents{}; });
    EXPECT_EQ(reopened.recentSent(10), held);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held.back().finalState, SmsStatus::NotDeliverdBlackList);
}

// The sent messages' table of the files before version 4, one row a message.
constexpr const char* oldSentTable =
    "CREATE TABLE sent_message (tav_id INTEGER PRIMARY KEY, owner TEXT NOT NULL REFERENCES account (username), "
    "recipient TEXT NOT NULL, text TEXT NOT NULL, parts INTEGER NOT NULL, send_at_ms INTEGER NOT NULL, "
    "final_state TEXT NOT NULL, your_id INTEGER, state_set_at_ms INTEGER)";

// Writes the messages into a file's old sent_message table, a row each.
void insertOldRows(const std::string& path, const std::vector<SentMessage>& messages) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql = "INSERT INTO sent_message VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    for (const auto& message : messages) {
        sqlite3_stmt* row = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &row, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_bind_int64(row, 1, message.tavId);
        sqlite3_bind_text(row, 2, message.owner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 3, message.recipient.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 4, message.text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(row, 5, message.parts);
        sqlite3_bind_int64(row, 6, message.sendAt.time_since_epoch().count());
        const std::string state(literalName(message.finalState));
        sqlite3_bind_text(row, 7, state.c_str(), -1, SQLITE_TRANSIENT);
        if (message.yourId) sqlite3_bind_int64(row, 8, *message.yourId);
        if (message.stateSetAt) sqlite3_bind_int64(row, 9, message.stateSetAt->time_since_epoch().count());
        EXPECT_EQ(sqlite3_step(row), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(row);
    }
    sqlite3_close(db);
}

// Files of the earlier versions, one row a message, open with every message
// they held, as they held it: runs of one send, messages of two owners
// between each other, texts, parts and states that differ within a send,
// the caller's identifiers and the operator's states. The old table and its
// index by owner are gone, the view reads the same, and the history's trim
// goes on from there.
TEST_F(StateFile, AnOlderFileOpensWithItsMessagesInTheNewLayout) {
    const struct {
        int version;
        const char* layout;
        bool stateSetAt;
    } cases[] = {
        {3, "", true},
        {2, "CREATE INDEX sent_message_by_owner ON sent_message (owner, tav_id)", true},
        {1,
         "CREATE INDEX sent_message_by_owner ON sent_message (owner, tav_id); "
         "ALTER TABLE sent_message DROP COLUMN state_set_at_ms",
         false},
    };
    const auto message = [](std::int64_t id, const char* owner, std::int64_t sentAt) {
        SentMessage m;
        m.tavId = id;
        m.owner = owner;
        m.recipient = "91212345" + std::to_string(id % 100);
        m.text = "old \"file\" <text>";
        m.parts = 1;
        m.sendAt = TimePoint{std::chrono::milliseconds{sentAt}};
        m.finalState = SmsStatus::NotDeliverdDelay;
        return m;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        std::filesystem::remove(path());
        {
            SqliteStore created(path(), [&] { return seed(); });
        }
        std::vector<SentMessage> old = {message(100, "alice", 1000), message(101, "alice", 1000),
                                        message(102, "alice", 1000), message(103, "bob", 1000),
                                        message(104, "alice", 2000), message(106, "alice", 2000),
                                        message(107, "bob", 3000)};
        old[1].text = "another text";
        old[1].parts = 2;
        old[2].finalState = SmsStatus::NotDeliverdBlackList;
        old[2].yourId = 77;
        if (c.stateSetAt) {
            old[4].finalState = SmsStatus::Sent;
            old[4].stateSetAt = TimePoint{5000ms};
        }
        withDatabase(path(), (std::string("DROP VIEW sent_message; DROP TABLE sent_send; DROP TABLE sent_change; ") +
                              oldSentTable)
                                 .c_str());
        // Version 1's layout then drops the column of the operator's states.
        insertOldRows(path(), old);
        withDatabase(path(), c.layout);
        withDatabase(path(), ("PRAGMA user_version = " + std::to_string(c.version)).c_str());
        const std::vector<SentMessage> newestFirst(old.rbegin(), old.rend());
        constexpr HistoryBounds history{5, defaultHistoryBytes};
        {
            SqliteStore reopened(
                path(), []() -> StoreContents { throw std::logic_error("seeded twice"); }, history);
            EXPECT_EQ(reopened.recentSent(10), newestFirst);
            EXPECT_EQ(reopened.sentByClientId("alice", 77), old[2]);
            // Two sends of alice push out her two oldest, in the middle of
            // the first old send.
            for (int i = 0; i < 2; ++i)
                reopened.awaitDurable(reopened.recordSend("alice", 1, {SentMessage{}}).durableAt);
        }
        EXPECT_EQ(integerIn(path(), "PRAGMA user_version"), stateSchemaVersion);
        EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sqlite_schema WHERE name = 'sent_message_by_owner'"), 0);
        EXPECT_EQ(integerIn(path(),
                            "SELECT count(*) FROM sqlite_schema WHERE name = 'sent_message' AND "
                            "type = 'view'"),
                  1);
        EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'alice'"), 5);
        EXPECT_EQ(integerIn(path(), "SELECT min(tav_id) FROM sent_message WHERE owner = 'alice'"), 102);
        EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'bob'"), 2);
        EXPECT_EQ(integerIn(path(), "SELECT your_id FROM sent_message WHERE tav_id = 102"), 77);
    }
}

// A message deleted or given a state by the operator keeps that across a
// restart, and the identifier of a deleted or cleared message, the newest
// one even, is never handed out again.
TEST_F(StateFile, OperatorChangesOfOneMessageSurviveARestartAndNoIdentifierIsReused) {
    std::vector<std::int64_t> ids;
    {
        SqliteStore created(path(), [&] { return seed(); });
        ids = created.recordSend("alice", 3, {SentMessage{}, SentMessage{}, SentMessage{}}).ids;
        EXPECT_TRUE(created.setSentState(ids[0], SmsStatus::WaitingForRecheckInOprator, TimePoint{1714557800000ms}));
        EXPECT_TRUE(created.deleteSent(ids[1]));
        EXPECT_TRUE(created.deleteSent(ids[2]));
        created.awaitDurable(created.lastQueued());
    }
    std::vector<std::int64_t> next;
    {
        SqliteStore reopened(path(), [] { return StoreContents{}; });
        ASSERT_EQ(reopened.recentSent(10).size(), 1u);
        const SentMessage kept = reopened.recentSent(1).front();
        EXPECT_EQ(kept.tavId, ids[0]);
        EXPECT_EQ(kept.finalState, SmsStatus::WaitingForRecheckInOprator);
        EXPECT_EQ(kept.stateSetAt, TimePoint{1714557800000ms});
        EXPECT_FALSE(reopened.sent(ids[2]).has_value());
        next = reopened.recordSend("alice", 1, {SentMessage{}}).ids;
        EXPECT_GT(next.front(), ids[2]);
    }
    {
        SqliteStore again(path(), [] { return StoreContents{}; });
        EXPECT_EQ(again.recentSent(10).size(), 2u);
        EXPECT_EQ(again.recentSent(1).front().tavId, next.front());
        // Nor after a reset of an owner, whether another's message is the
        // newest (and stays) or the owner's own was.
        again.recordSend("alice", 1, {SentMessage{}});
        next = again.recordSend("bob", 1, {SentMessage{}}).ids;
        again.clearMessages("alice");
        again.awaitDurable(again.lastQueued());
    }
    {
        SqliteStore cleared(path(), [] { return StoreContents{}; });
        ASSERT_EQ(cleared.recentSent(10).size(), 1u);
        EXPECT_EQ(cleared.recentSent(1).front().tavId, next.front());
        cleared.clearMessages("bob");
        cleared.awaitDurable(cleared.lastQueued());
    }
    SqliteStore empty(path(), [] { return StoreContents{}; });
    EXPECT_TRUE(empty.recentSent(10).empty());
    EXPECT_GT(empty.recordSend("alice", 1, {SentMessage{}}).ids.front(), next.front());
}

// Reopened under smaller bounds, the file at once holds only what memory
// keeps of it, although no send has trimmed it yet.
TEST_F(StateFile, ReopenedUnderSmallerBoundsTheFileForgetsWhatMemoryDropped) {
    std::vector<SentMessage> newest;
    {
        SqliteStore created(
            path(), [&] { return seed(); }, HistoryBounds{10, defaultHistoryBytes});
        for (int i = 0; i < 3; ++i) created.recordSend("alice", 1, {SentMessage{}, SentMessage{}});
        created.awaitDurable(created.recordSend("bob", 1, {SentMessage{}}).durableAt);
        newest = created.recentSent(3);
    }
    ASSERT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message"), 7);
    {
        SqliteStore smaller(
            path(), [] { return StoreContents{}; }, HistoryBounds{2, defaultHistoryBytes});
    }
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'alice'"), 2);
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message WHERE owner = 'bob'"), 1);
    SqliteStore reopened(
        path(), [] { return StoreContents{}; }, HistoryBounds{10, defaultHistoryBytes});
    EXPECT_EQ(reopened.recentSent(10), newest);
}

// The writer copies the WAL into the database once it holds the pages it
// was given, so that the WAL stays near that size however many commits
// there are (at 4 KiB a page, 300 commits of ten rows would leave over a
// thousand pages).
TEST_F(StateFile, TheWriterKeepsTheWalNearItsCheckpointSize) {
    {
        SqliteStore created(path(), [&] { return seed(); });
    }
    constexpr int checkpointPages = 64;
    std::int64_t id = 100;
    {
        SqliteDatabase database(path());
        SqliteWriter writer(database, checkpointPages);
        for (int commit = 0; commit < 300; ++commit) {
            SendWrite send{"alice", 100, std::nullopt, {}};
            for (int i = 0; i < 10; ++i) {
                SentMessage message;
                message.tavId = id++;
                message.owner = "alice";
                message.recipient = "9121234567";
                message.text = std::string(200, 'x');
                send.messages.push_back(message);
            }
            writer.await(writer.queue(std::move(send)));
        }
        const auto walBytes = std::filesystem::file_size(path() + "-wal");
        EXPECT_LT(walBytes, 2 * checkpointPages * (4096 + 24)) << walBytes;
    }
    EXPECT_EQ(integerIn(path(), "SELECT count(*) FROM sent_message"), 3000);
}

// A commit that fails leaves memory ahead of the file: the sandbox stops
// with a line saying so rather than answer the send, and the file holds
// nothing of it.
TEST_F(StateFile, AFailedCommitStopsTheSandboxBeforeTheSendIsAnswered) {
    const auto seeding = [&] { return seed(); };
    { SqliteStore created(path(), seeding); }
    withDatabase(path(),
                 "CREATE TRIGGER refuse BEFORE INSERT ON sent_send BEGIN SELECT RAISE(ABORT, 'disk refused'); END");
    ManualClock clock;
    const Account alice = testAccount("alice", 100);
    EXPECT_EXIT(
        {
            SmsProvider provider(std::make_unique<SqliteStore>(path(), seeding), clock);
            const SendResult result = provider.send(loginOf(alice), twoRecipients());
            std::cerr << "answered " << literalName(result.status) << std::endl;
            std::exit(0);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "a commit to the state file failed .*disk refused");
    SqliteStore reopened(path(), seeding);
    EXPECT_EQ(reopened.account("alice")->credit, 100);
    EXPECT_TRUE(reopened.recentSent(10).empty());
}

TEST_F(StateFile, AnEmptyFileIsSeeded) {
    std::ofstream(path()).close();
    SqliteStore store(path(), [&] { return seed(); });
    EXPECT_TRUE(store.created());
    EXPECT_EQ(store.accounts().size(), 2u);
    EXPECT_EQ(store.inbox("alice").size(), 4u);
}

}  // namespace

namespace {

// What a memory store must answer, kept the plain way: every kept message
// by identifier, and each owner's oldest forgotten first.
struct KeptModel {
    std::map<std::int64_t, SentMessage> kept;
    std::size_t bound = 0;

    void send(const std::vector<SentMessage>& messages) {
        for (const auto& message : messages) kept.emplace(message.tavId, message);
        const std::string& owner = messages.front().owner;
        std::size_t count = 0;
        for (const auto& [id, message] : kept) count += message.owner == owner ? 1 : 0;
        for (auto at = kept.begin(); count > bound;) {
            if (at->second.owner != owner) {
                ++at;
                continue;
            }
            at = kept.erase(at);
            --count;
        }
    }
};

void expectAnswersAsModel(const MemoryStore& store, const KeptModel& model, std::int64_t lastId) {
    std::vector<SentMessage> visited;
    store.visitSent([&](const SentMessage& message) {
        visited.push_back(message);
        return true;
    });
    std::vector<SentMessage> wanted;
    for (auto at = model.kept.rbegin(); at != model.kept.rend(); ++at) wanted.push_back(at->second);
    ASSERT_EQ(visited, wanted);
    for (std::int64_t id = firstTavId; id <= lastId; ++id) {
        const auto found = model.kept.find(id);
        const auto sent = store.sent(id);
        ASSERT_EQ(sent.has_value(), found != model.kept.end()) << id;
        if (sent) {
            EXPECT_EQ(*sent, found->second) << id;
        }
    }
    for (const auto& [id, message] : model.kept)
        EXPECT_EQ(store.sentByClientId(message.owner, *message.yourId), message) << id;
}

}  // namespace

// Kept messages of several owners share one sequence: a busy owner's trims
// behind an idle owner's old message, deletions inside it and the squeezing
// out of what is gone must leave every lookup answering as before.
TEST(MemoryHistory, LookupsAfterTrimsAcrossOwnersAndDeletionsInside) {
    const HistoryBounds bounds{4, defaultHistoryBytes};
    MemoryStore store(seedContents({testAccount("alice", 1000), testAccount("bob", 1000)}, TimePoint{}), bounds);
    KeptModel model;
    model.bound = bounds.messages;
    std::int64_t lastId = firstTavId - 1;
    std::int64_t yourId = 0;
    const auto send = [&](const std::string& owner, int count) {
        std::vector<SentMessage> messages(count);
        for (auto& message : messages) {
            message.recipient = "912" + std::to_string(1000000 + yourId);
            message.text = owner + " text " + std::to_string(yourId);
            message.parts = 1;
            message.yourId = ++yourId;
        }
        const RecordedSend recorded = store.recordSend(owner, count, messages);
        ASSERT_EQ(recorded.ids.size(), messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            // Consecutive, and never one given before.
            EXPECT_EQ(recorded.ids[i], lastId + 1);
            lastId = recorded.ids[i];
            messages[i].tavId = lastId;
            messages[i].owner = owner;
        }
        model.send(messages);
    };
    const auto remove = [&](std::int64_t id) { EXPECT_EQ(store.deleteSent(id), model.kept.erase(id) == 1) << id; };

    send("alice", 2);
    for (int round = 0; round < 12; ++round) {
        send("bob", 1 + round % 3);
        ASSERT_NO_FATAL_FAILURE(expectAnswersAsModel(store, model, lastId));
    }
    // Alice's two, oldest of all, hold bob's forgotten ones behind them.
    ASSERT_EQ(model.kept.begin()->second.owner, "alice");
    // One inside the sequence, then alice's oldest, then one gone already.
    remove(std::prev(model.kept.end(), 2)->first);
    remove(model.kept.begin()->first);
    remove(firstTavId + 3);
    ASSERT_NO_FATAL_FAILURE(expectAnswersAsModel(store, model, lastId));
    EXPECT_FALSE(store.setSentState(firstTavId + 3, SmsStatus::OpratorFault, TimePoint{}));
    for (int round = 0; round < 6; ++round) {
        send(round % 2 == 0 ? "alice" : "bob", 3);
        ASSERT_NO_FATAL_FAILURE(expectAnswersAsModel(store, model, lastId));
    }
    store.clearMessages("bob");
    std::erase_if(model.kept, [](const auto& kept) { return kept.second.owner == "bob"; });
    ASSERT_NO_FATAL_FAILURE(expectAnswersAsModel(store, model, lastId));
    EXPECT_EQ(store.nextTavId(), lastId + 1);
    EXPECT_FALSE(model.kept.empty());
}

// Contents may list sent messages in any order (a map kept them before);
// the store still finds each, walks them newest first and trims the oldest.
TEST(MemoryHistory, ContentsOutOfOrderAreKeptByIdentifier) {
    StoreContents contents = seedContents({testAccount("alice", 1000)}, TimePoint{});
    for (const std::int64_t id : {firstTavId + 2, firstTavId, firstTavId + 3, firstTavId + 1}) {
        SentMessage message;
        message.tavId = id;
        message.owner = "alice";
        message.recipient = "9120000" + std::to_string(id % 1000);
        message.text = "text " + std::to_string(id);
        message.parts = 1;
        contents.sent.push_back(message);
    }
    const MemoryStore store(std::move(contents), HistoryBounds{3, defaultHistoryBytes});
    std::vector<std::int64_t> walked;
    store.visitSent([&](const SentMessage& message) {
        walked.push_back(message.tavId);
        return true;
    });
    EXPECT_EQ(walked, (std::vector<std::int64_t>{firstTavId + 3, firstTavId + 2, firstTavId + 1}));
    EXPECT_FALSE(store.sent(firstTavId));
    for (const std::int64_t id : walked) {
        ASSERT_TRUE(store.sent(id)) << id;
        EXPECT_EQ(store.sent(id)->text, "text " + std::to_string(id));
    }
    EXPECT_EQ(store.nextTavId(), firstTavId + 4);
}
