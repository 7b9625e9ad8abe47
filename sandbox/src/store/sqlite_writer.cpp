#include "store/sqlite_writer.h"

#include "store/sent_rows.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <utility>

namespace tavrik::sandbox {
namespace {

// A failed commit leaves memory ahead of the file: the sends in it are
// charged and kept in memory, and their callers wait for an answer. None
// may be told it succeeded, and the process cannot go on answering from a
// memory the file does not hold. So it stops at once, as a kill -9 would,
// and a restart resumes from the last commit, which lost no acknowledged
// send.
[[noreturn]] void stopOnFailedCommit(const std::string& why) {
    std::cerr << "tavrik-sandbox: stopping: a commit to the state file failed (" << why
              << "); the changes in it were not acknowledged, and a restart resumes from the last commit" << std::endl;
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

SqliteWriter::SqliteWriter(SqliteDatabase& database, int checkpointPages)
        : database_(database), checkpointPages_(checkpointPages) {
    // SQLite would copy the WAL into the database inside the commit that
    // fills it, so that commit's sends, and every send queued behind it,
    // waited for the copy and its fsync. This hook takes the place of that
    // automatic checkpoint: the writer checkpoints after it has answered
    // the commit instead. The WAL is then written again from its start; one
    // that a large change swelled beyond twice the checkpoint's size is cut
    // back to that. Cut back further, it would grow again after each
    // checkpoint, and a commit that grows the file waits for its new size
    // to reach the disk as well.
    sqlite3_wal_hook(database_.handle(), &SqliteWriter::noteWalPages, this);
    const long long limit = 2LL * checkpointPages_ * database_.integerOf("PRAGMA page_size");
    database_.execute(("PRAGMA journal_size_limit = " + std::to_string(limit)).c_str());
    thread_ = std::thread([this] { run(); });
}

int SqliteWriter::noteWalPages(void* writer, sqlite3*, const char*, int pages) {
    static_cast<SqliteWriter*>(writer)->walPages_ = pages;
    return SQLITE_OK;
}

SqliteWriter::~SqliteWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
    sqlite3_wal_hook(database_.handle(), nullptr, nullptr);
}

std::uint64_t SqliteWriter::queue(SendWrite send) { return push(std::move(send)); }

std::uint64_t SqliteWriter::queue(Change change) { return push(std::move(change)); }

std::uint64_t SqliteWriter::push(Entry entry) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(entry));
        ticket = ++queued_;
    }
    work_.notify_one();
    return ticket;
}

void SqliteWriter::await(std::uint64_t ticket) const {
    std::unique_lock lock(mutex_);
    committed_.wait(lock, [&] { return committedThrough_ >= ticket; });
}

std::uint64_t SqliteWriter::lastQueued() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

WriterCounts SqliteWriter::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void SqliteWriter::run() {
    std::vector<Entry> batch;
    for (;;) {
        std::uint64_t through = 0;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            batch.swap(waiting_);
            through = queued_;
        }
        const int pagesBefore = walPages_;
        const auto sends = static_cast<std::uint64_t>(
            std::count_if(batch.begin(), batch.end(), [](const Entry& entry) { return entry.index() == 0; }));
        const auto begin = std::chrono::steady_clock::now();
        std::chrono::nanoseconds committing{0};
        try {
            committing = write(batch);
        } catch (const std::exception& error) {
            stopOnFailedCommit(error.what());
        }
        const auto busy = std::chrono::steady_clock::now() - begin;
        batch.clear();
        {
            std::lock_guard lock(mutex_);
            committedThrough_ = through;
            ++counts_.commits;
            counts_.sends += sends;
            // After a checkpoint the WAL is written again from its start.
            counts_.frames +=
                static_cast<std::uint64_t>(walPages_ >= pagesBefore ? walPages_ - pagesBefore : walPages_);
            counts_.busy += busy;
            counts_.committing += committing;
        }
        committed_.notify_all();
        checkpointWhenDue();
    }
}

void SqliteWriter::checkpointWhenDue() {
    if (walPages_ < checkpointPages_) return;
    // No other connection reads the file (it is held exclusively), so a
    // passive checkpoint copies the whole WAL, and the next commit writes
    // it again from its start. Should it fail, the WAL still holds every
    // commit, synced; it is tried again after the next one.
    if (sqlite3_wal_checkpoint_v2(database_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
        SQLITE_OK)
        walPages_ = 0;
}

std::chrono::nanoseconds SqliteWriter::write(std::vector<Entry>& batch) {
    SqliteTransaction transaction(database_);
    // Runs of sends are written together; any other change is written in
    // its place between them, so the file sees the order memory saw.
    std::vector<const SendWrite*> sends;
    for (const auto& entry : batch) {
        if (const auto* send = std::get_if<SendWrite>(&entry)) {
            sends.push_back(send);
            continue;
        }
        writeSends(sends);
        sends.clear();
        std::get<Change>(entry)(database_);
    }
    writeSends(sends);
    const auto begin = std::chrono::steady_clock::now();
    transaction.commit();
    return std::chrono::steady_clock::now() - begin;
}

void SqliteWriter::writeSends(const std::vector<const SendWrite*>& sends) {
    if (sends.empty()) return;
    std::vector<SentRun> runs;
    // Per owner: the credit after its last send, and the range its trims
    // cover. One send's trim starts at the oldest message the one before it
    // left, so the ranges of one owner's sends join into one.
    std::map<std::string, std::pair<std::int64_t, std::optional<IdRange>>> owners;
    for (const auto* send : sends) {
        if (!send->messages.empty()) runs.emplace_back(send->messages);
        auto& [credit, trim] = owners[send->owner];
        credit = send->creditAfter;
        if (!send->forgotten) continue;
        if (!trim) trim = send->forgotten;
        trim->first = std::min(trim->first, send->forgotten->first);
        trim->last = std::max(trim->last, send->forgotten->last);
    }
    insertSent(database_, runs);
    for (const auto& [owner, change] : owners) {
        database_.prepared("UPDATE account SET credit = ? WHERE username = ?")
            .bind(1, change.first)
            .bind(2, owner)
            .run();
        // The forgotten messages are the owner's oldest, the new ones among
        // them when the bound is small, removed after the inserts. They lie
        // in one range of identifiers, the key of the sends' rows, so the
        // file needs no second index by owner: keeping one up to date took
        // as long as the rows themselves.
        if (change.second) forgetSent(database_, owner, *change.second);
    }
}

}  // namespace tavrik::sandbox
