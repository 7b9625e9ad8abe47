#pragma once
// The one thread that writes the state file. Changes are queued in the
// order the provider made them in memory; the thread takes every change
// waiting when it is free and commits them all in one transaction, so that
// concurrent sends share one fsync instead of waiting for one each.
#include "store/records.h"
#include "store/sqlite_database.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tavrik::sandbox {

// What one send changes in the file: its messages, the owner's credit after
// it, and the range of identifiers holding the owner's oldest messages that
// it pushes out of the history.
struct SendWrite {
    std::string owner;
    std::int64_t creditAfter = 0;
    std::optional<IdRange> forgotten;
    std::vector<SentMessage> messages;
};

// What the writer has done since it started, for the benchmarks: the
// commits, the sends in them, the WAL frames they wrote, and the time the
// thread spent in them (all of a transaction, and the COMMIT alone, which
// writes the WAL and flushes it).
struct WriterCounts {
    std::uint64_t commits = 0;
    std::uint64_t sends = 0;
    std::uint64_t frames = 0;
    std::chrono::nanoseconds busy{0};
    std::chrono::nanoseconds committing{0};
};

// When the messages that sends pushed out of the history leave the file:
// once this many sends have pushed some out, or this long after the first
// of them, whichever comes first, and when the writer stops.
struct TrimBatch {
    std::size_t sends = 32;
    std::chrono::milliseconds delay{1000};
};

class SqliteWriter {
public:
    // Any other change, run on the writer's thread inside its transaction.
    using Change = std::function<void(SqliteDatabase&)>;

    // The WAL is copied into the database once it holds this many pages,
    // as SQLite's own automatic checkpoint does (4 MiB of 4 KiB pages).
    static constexpr int defaultCheckpointPages = 1000;

    // The thread owns `database` from here on, until the writer is gone.
    explicit SqliteWriter(SqliteDatabase& database, int checkpointPages = defaultCheckpointPages, TrimBatch trims = {});
    // Commits what is still queued and the trims still due, then stops the
    // thread.
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    // Queue a change; the number given is what `await` takes.
    std::uint64_t queue(SendWrite send);
    std::uint64_t queue(Change change);
    // Returns once the change numbered `ticket`, and every one before it, is
    // committed.
    void await(std::uint64_t ticket) const;
    // Calls `then` once that change is committed: at once when it is, else
    // on the writer's thread right after the commit, before the threads
    // that await it are woken.
    void whenCommitted(std::uint64_t ticket, std::function<void()> then);
    // The number of the change queued last.
    std::uint64_t lastQueued() const;
    WriterCounts counts() const;

private:
    using Entry = std::variant<SendWrite, Change>;
    std::uint64_t push(Entry entry);
    void run();
    // Gives the time the COMMIT took; `last` when the writer stops after it.
    std::chrono::nanoseconds write(std::vector<Entry>& batch, bool last);
    void writeSends(const std::vector<const SendWrite*>& sends);
    bool trimsDue() const;
    void writeTrims();
    void checkpointWhenDue();
    static int noteWalPages(void* writer, sqlite3* handle, const char* database, int pages);

    SqliteDatabase& database_;
    const int checkpointPages_;
    const TrimBatch trims_;
    // The pages in the WAL after the last commit; the writer's thread alone
    // reads and writes it.
    int walPages_ = 0;
    // Per owner, the range of identifiers whose messages memory forgot and
    // the file still holds, the sends that pushed them out, and when the
    // first of them came; the writer's thread alone touches them.
    std::map<std::string, IdRange> pendingTrims_;
    std::size_t pendingTrimSends_ = 0;
    std::chrono::steady_clock::time_point trimsDueBy_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    mutable std::condition_variable committed_;
    std::vector<Entry> waiting_;
    // What whenCommitted was given, by its ticket, in no order.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> thens_;
    std::uint64_t queued_ = 0;
    std::uint64_t committedThrough_ = 0;
    WriterCounts counts_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tavrik::sandbox
