// The two stores behind one interface: the SQLite file, reopened, holds what
// the memory store holds after the same changes; and the file refuses what
// is not its own.
#include "manual_clock.h"
#include "provider/seeded_inbox.h"
#include "provider/sms_provider.h"
#include "store/memory_store.h"
#include "store/sqlite_store.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
    SqliteStore reopened(
        path(), []() -> StoreContents { throw std::logic_error("seeded twice"); }, history);
    EXPECT_FALSE(reopened.created());
    expectSameState(reopened, memory);
    // Alice's five less the one deleted, bob's one.
    EXPECT_EQ(memory.recentSent(100).size(), history.messages);
    // Identifiers go on counting where they stopped.
    EXPECT_EQ(reopened.recordSend("bob", 0, {SentMessage{}}), memory.recordSend("bob", 0, {SentMessage{}}));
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
            ids.push_back(memory.recordSend("alice", 0, {message}).front());
            EXPECT_EQ(file.recordSend("alice", 0, {message}).front(), ids.back());
        }
        // Two at once that overflow the bound push out the older ones first.
        const auto pair = memory.recordSend("alice", 0, {message, message});
        EXPECT_EQ(file.recordSend("alice", 0, {message, message}), pair);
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
    const auto hugeId = memory.recordSend("alice", 0, {huge}).front();
    ASSERT_EQ(memory.recentSent(100).size(), 1u);
    EXPECT_EQ(memory.recentSent(1).front().tavId, hugeId);
    // Bob's history is his own.
    EXPECT_EQ(memory.recordSend("bob", 0, {message}).size(), 1u);
    EXPECT_TRUE(memory.sent(hugeId).has_value());
}

// Whatever the umask, a new state file and its WAL are the owner's alone;
// an existing file keeps its mode.
TEST_F(StateFile, ANewFileAndItsWalAreReadableByTheOwnerAlone) {
    const mode_t previous = ::umask(022);
    {
        SqliteStore store(path(), [&] { return seed(); });
        store.recordSend("alice", 1, {SentMessage{}});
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

TEST_F(StateFile, KeepsNoPasswordInTheClearAndStillLogsIn) {
    ManualClock clock;
    const Account alice = testAccount("alice", 100);
    {
        SmsProvider provider(std::make_unique<SqliteStore>(path(), [&] { return seed(); }), clock);
    }
    for (const auto& name : {path(), path() + "-wal"}) {
        std::ifstream in(name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(alice.password), std::string::npos) << name;
    }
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
    withDatabase(path(), "PRAGMA user_version = 3");
    EXPECT_NE(refusalOf(path(), seeding).find("written by a newer tavrik-sandbox (state version 3"), std::string::npos)
        << refusalOf(path(), seeding);

    withDatabase(path(), "PRAGMA user_version = 1");
    SqliteStore first(path(), seeding);
    EXPECT_NE(refusalOf(path(), seeding).find("in use by another program"), std::string::npos)
        << refusalOf(path(), seeding);
}

TEST_F(StateFile, AnEmptyFileIsSeeded) {
    std::ofstream(path()).close();
    SqliteStore store(path(), [&] { return seed(); });
    EXPECT_TRUE(store.created());
    EXPECT_EQ(store.accounts().size(), 2u);
    EXPECT_EQ(store.inbox("alice").size(), 4u);
}

}  // namespace
