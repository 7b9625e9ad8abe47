// The journal's writes, made by a thread of their own so that the commit
// (and its sync to disk) of the next request's mark runs while the current
// request is on the wire. Writes are committed in the order queued, as many
// as are waiting in one transaction; a caller waits for the ones it needs
// durable. After a failed write every later wait throws.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "journal/send_record.h"
#include "journal/sqlite_handle.h"

struct JournalWrite {
    bool mark = false;  // a new request in flight, else the end of one
    std::int64_t batch = 0;
    std::vector<std::int64_t> positions;  // mark
    BatchEnd end = BatchEnd::sent;        // end
    std::string verdict;
    std::vector<std::int64_t> tavIds;
    std::int64_t atMs = 0;
};

class JournalWriter {
public:
    // The connection is the writer's alone from here on.
    explicit JournalWriter(SqliteHandle& db);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // The write's ticket, for await().
    std::uint64_t queue(JournalWrite write);
    // Returns once the write with this ticket, and all before it, are
    // committed; throws JournalError when one of them failed.
    void await(std::uint64_t ticket);
    // await() for everything queued so far.
    void drain();

private:
    void run();
    void commit(const std::vector<JournalWrite>& writes);

    SqliteHandle& db_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<JournalWrite> waiting_;
    std::uint64_t queued_ = 0, committed_ = 0;
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread thread_;
};
