#include "store/sqlite_writer.h"

#include "store/sent_rows.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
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

SqliteWriter::SqliteWriter(SqliteDatabase& database, int checkpointPages, TrimBatch trims)
        : database_(database), checkpointPages_(checkpointPages), trims_(trims) {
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

void SqliteWriter::whenCommitted(std::uint64_t ticket, std::function<void()> then) {
    {
        std::lock_guard lock(mutex_);
        if (committedThrough_ < ticket) {
            thens_.emplace_back(ticket, std::move(then));
            return;
        }
    }
    then();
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
    for (bool last = false; !last;) {
        std::uint64_t through = 0;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] { return stopping_ || !waiting_.empty(); };
            // Trims that wait for more sends to join them are written at
            // their time all the same, sends or none.
            if (pendingTrims_.empty())
                work_.wait(lock, ready);
            else
                work_.wait_until(lock, trimsDueBy_, ready);
            last = stopping_;
            batch.swap(waiting_);
            through = queued_;
        }
        if (batch.empty() && (last ? pendingTrims_.empty() : !trimsDue())) continue;
        const int pagesBefore = walPages_;
        const auto sends = static_cast<std::uint64_t>(
            std::count_if(batch.begin(), batch.end(), [](const Entry& entry) { return entry.index() == 0; }));
        const auto begin = std::chrono::steady_clock::now();
        std::chrono::nanoseconds committing{0};
        try {
            committing = write(batch, last);
        } catch (const std::exception& error) {
            stopOnFailedCommit(error.what());
        }
        const auto busy = std::chrono::steady_clock::now() - begin;
        batch.clear();
        std::vector<std::pair<std::uint64_t, std::function<void()>>> due;
        {
            std::lock_guard lock(mutex_);
            committedThrough_ = through;
            const auto waits =
                std::partition(thens_.begin(), thens_.end(), [&](const auto& then) { return then.first > through; });
            std::move(waits, thens_.end(), std::back_inserter(due));
            thens_.erase(waits, thens_.end());
            ++counts_.commits;
            counts_.sends += sends;
            // After a checkpoint the WAL is written again from its start.
            counts_.frames +=
                static_cast<std::uint64_t>(walPages_ >= pagesBefore ? walPages_ - pagesBefore : walPages_);
            counts_.busy += busy;
            counts_.committing += committing;
        }
        // The answers held for this commit leave first: each is a post to
        // the thread that writes it, quicker than waking a waiting one.
        for (auto& [ticket, then] : due) then();
        committed_.notify_all();
        if (!last) checkpointWhenDue();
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

std::chrono::nanoseconds SqliteWriter::write(std::vector<Entry>& batch, bool last) {
    SqliteTransaction transaction(database_);
    // Due trims go first: the pages they free are then taken by this
    // commit's rows, each written once, rather than written as zeros now
    // (secure_delete) and again with rows in the next commit.
    if (trimsDue()) writeTrims();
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
    if (last) writeTrims();
    const auto begin = std::chrono::steady_clock::now();
    transaction.commit();
    return std::chrono::steady_clock::now() - begin;
}

void SqliteWriter::writeSends(const std::vector<const SendWrite*>& sends) {
    if (sends.empty()) return;
    std::vector<SentRun> runs;
    // Per owner, the credit after its last send.
    std::map<std::string, std::int64_t> credits;
    for (const auto* send : sends) {
        if (!send->messages.empty()) runs.emplace_back(send->messages);
        credits[send->owner] = send->creditAfter;
        if (!send->forgotten) continue;
        // One send's trim starts at the oldest message the one before it
        // left, so the ranges of one owner's sends join into one.
        const auto [trim, isNew] = pendingTrims_.try_emplace(send->owner, *send->forgotten);
        trim->second.first = std::min(trim->second.first, send->forgotten->first);
        trim->second.last = std::max(trim->second.last, send->forgotten->last);
        if (pendingTrimSends_++ == 0) trimsDueBy_ = std::chrono::steady_clock::now() + trims_.delay;
    }
    insertSent(database_, runs);
    for (const auto& [owner, credit] : credits)
        database_.prepared("UPDATE account SET credit = ? WHERE username = ?").bind(1, credit).bind(2, owner).run();
}

bool SqliteWriter::trimsDue() const {
    return pendingTrimSends_ > 0 &&
           (pendingTrimSends_ >= trims_.sends || std::chrono::steady_clock::now() >= trimsDueBy_);
}

void SqliteWriter::writeTrims() {
    // The forgotten messages are each owner's oldest. They lie in one range
    // of identifiers, the key of the sends' rows, so the file needs no
    // second index by owner: keeping one up to date took as long as the
    // rows themselves. Trimming every commit rewrote the table's first
    // leaves and its parent, and wrote the page it freed as zeros, in each
    // commit; taken together, a few commits' trims free whole pages at once.
    //
    // Until then the file holds messages that memory no longer does. That
    // costs no acknowledged send and no charge: a range only ever grows
    // over messages memory forgot, and no later change brings one back (a
    // send's identifiers are new, and the operator changes only messages
    // still kept). Should the sandbox die first, the restart loads them,
    // memory forgets them again under the same bounds, and the file drops
    // them at once (SqliteStore::forgetWhatMemoryDropped).
    for (const auto& [owner, range] : pendingTrims_) forgetSent(database_, owner, range);
    pendingTrims_.clear();
    pendingTrimSends_ = 0;
}

}  // namespace tavrik::sandbox
