/*
 * Commits queued writes on one background thread. queue() hands out rising tickets under the
 * mutex; run() takes all that is waiting, commits it with the mutex released, then raises
 * committed_ and wakes the waiters. A failure is kept for good, and await() rethrows it.
 */
#include "journal/journal_writer.h"

JournalWriter::JournalWriter(SqliteHandle& db) : db_(db), thread_([this] { run(); }) {}

// run() returns only once the queue is empty, so the join waits for writes still queued. A failure
// among them is not reported here; call drain() first to learn of it.
JournalWriter::~JournalWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::uint64_t JournalWriter::queue(JournalWrite write) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(write));
    changed_.notify_all();
    return ++queued_;
}

void JournalWriter::await(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return committed_ >= ticket || failure_; });
    if (failure_) std::rethrow_exception(failure_);
}

void JournalWriter::drain() {
    std::uint64_t last = 0;
    {
        std::lock_guard lock(mutex_);
        last = queued_;
    }
    await(last);
}

void JournalWriter::commit(const std::vector<JournalWrite>& writes) {
    inTransaction(db_, [&] {
        SqliteQuery mark(db_, "INSERT INTO batches(id, positions, state, started) VALUES(?1, ?2, 'in flight', ?3)");
        // done() resets each statement, so one pair serves the whole transaction.
        SqliteQuery end(db_, "UPDATE batches SET state = ?2, verdict = ?3, tav_ids = ?4, ended = ?5 WHERE id = ?1");
        for (const JournalWrite& w : writes) {
            if (w.mark) {
                mark.set(1, w.batch).set(2, w.positions).set(3, w.atMs);
                mark.done();
            } else {
                end.set(1, w.batch).set(2, std::string_view(batchEndName(w.end))).set(3, w.verdict).set(4, w.tavIds);
                end.set(5, w.atMs);
                end.done();
            }
        }
    });
}

void JournalWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        std::vector<JournalWrite> writes(std::make_move_iterator(waiting_.begin()),
                                         std::make_move_iterator(waiting_.end()));
        waiting_.clear();
        // Read under the same lock that emptied the queue: with tickets 4 and 5 taken this is 5,
        // and a write queued during the commit gets 6 and waits for the next round.
        const std::uint64_t upTo = queued_;
        lock.unlock();
        std::exception_ptr failed;
        // Only this thread sets failure_, so it can read it unlocked. After a failure later writes
        // are dropped, not committed on top of a gap.
        if (!failure_) {
            try {
                commit(writes);
            } catch (...) {
                failed = std::current_exception();
            }
        }
        lock.lock();
        if (failed) failure_ = failed;
        committed_ = upTo;
        changed_.notify_all();
    }
}
