#pragma once
// The state kept in one SQLite file (--state FILE), in WAL mode, so that a
// restart resumes where the sandbox stopped. Reads are answered from a copy
// in memory. A change, a send or any other, changes that copy at once and
// is queued for the writer, which commits all the changes waiting at that
// moment together; the provider answers it after awaitDurable, without its
// lock. The file is held exclusively while the sandbox runs.
#include "store/memory_store.h"
#include "store/sqlite_database.h"
#include "store/sqlite_writer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

// Written as the file's application_id and user_version: a file without
// this id is not the sandbox's, and a higher version is refused.
inline constexpr std::int64_t stateApplicationId = 0x54565342;  // "TVSB"
// Version 5 files hold no entry of a gone message (version 4's are emptied
// when opened).
inline constexpr std::int64_t stateSchemaVersion = 5;

class SqliteStore final : public Store {
public:
    // Opens the state file, or creates it with what `seed` gives when it is
    // new or empty. Throws std::runtime_error with a message for the user for
    // a file that is not the sandbox's, from a newer version, or in use.
    // `trims` says when the messages sends push out of the history leave the file.
    SqliteStore(const std::string& path, const std::function<StoreContents()>& seed, HistoryBounds bounds = {},
                TrimBatch trims = {});

    // True when this open created the file's contents.
    bool created() const { return created_; }
    // What the writer has done so far, for the benchmarks.
    WriterCounts writerCounts() const { return writer_->counts(); }

    bool onDisk() const override { return true; }
    const Account* account(const std::string& username) const override;
    std::vector<Account> accounts() const override;
    void updateAccount(const Account& account) override;

    RecordedSend recordSend(const std::string& owner, std::int32_t charge, std::vector<SentMessage> messages) override;
    void awaitDurable(std::uint64_t durableAt) const override;
    void whenDurable(std::uint64_t durableAt, std::function<void()> then) const override;
    std::uint64_t lastQueued() const override;
    std::optional<SentMessage> sent(std::int64_t tavId) const override;
    std::optional<SentMessage> sentByClientId(const std::string& owner, std::int64_t yourId) const override;
    std::vector<SentMessage> recentSent(std::size_t limit) const override;
    void visitSent(const std::function<bool(const SentMessage&)>& visit) const override;
    bool setSentState(std::int64_t tavId, SmsStatus state, TimePoint at) override;
    bool deleteSent(std::int64_t tavId) override;

    std::vector<InboxEntry> inbox(const std::string& owner) const override;
    void setVisited(const std::string& owner, const std::vector<std::int32_t>& ids, bool visited) override;
    std::vector<ReceivedSms> addReceived(const std::string& owner, std::vector<ReceivedSms> messages) override;
    bool deleteReceived(const std::string& owner, std::int32_t id) override;
    void clearMessages(const std::string& owner) override;

private:
    void checkOrCreate(const std::function<StoreContents()>& seed);
    StoreContents load();
    void migrateSentMessages();
    // loaded: the identifier and owner of each message read from the file.
    void forgetWhatMemoryDropped(const std::vector<std::pair<std::int64_t, std::string>>& loaded);
    // Queues a change behind those already queued.
    void queue(SqliteWriter::Change change);

    SqliteDatabase database_;
    HistoryBounds bounds_;
    bool created_ = false;
    std::unique_ptr<MemoryStore> memory_;
    // Declared last: it stops, committing what waits, before the database closes.
    std::unique_ptr<SqliteWriter> writer_;
};

}  // namespace tavrik::sandbox
