// The journal of one bulk send: an SQLite file (WAL, synchronous=FULL)
// written whole before the first request, then one row per request. A
// request's row is committed, marking its messages in flight, before the
// request leaves; its answer is written with the next request's row, or when
// the send ends, since a lost answer costs nothing but a reconciliation.
// The file is held with an exclusive lock while a tavrik works on it, so two
// runs never send from the same journal.
#pragma once

#include <memory>
#include <string>

#include "journal/send_record.h"
#include "journal/sqlite_handle.h"

// A request whose answer the journal does not hold.
struct InFlightBatch {
    std::int64_t id = 0;
    std::vector<std::int64_t> positions;
    std::int64_t markedMs = 0;  // when it was marked, in milliseconds since 1970
};

class Journal {
public:
    // Writes the send to a new file at `path` (refused when it exists) and
    // syncs the folder, so the file survives a power cut once this returns.
    static std::unique_ptr<Journal> create(const std::string& path, const SendSpec& spec);
    // Opens a journal and reads its send and progress. Throws JournalError
    // for a file that is no journal or is in use by another tavrik.
    static std::unique_ptr<Journal> open(const std::string& path);
    // The send and progress, without the lock and without writing (for a list).
    static void read(const std::string& path, SendSpec& spec, SendProgress& progress);

    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const std::string& path() const { return path_; }
    const SendSpec& spec() const { return spec_; }
    const SendProgress& progress() const { return progress_; }
    // The requests in flight when the journal was opened.
    const std::vector<InFlightBatch>& inFlight() const { return inFlight_; }

    // Marks the messages at these positions in flight; durable on return.
    std::int64_t markInFlight(const std::vector<std::int64_t>& positions);
    // The answer to a request; written with the next mark or flush().
    // tavIds: one per position for sent and reconciled, else empty.
    void recordEnd(std::int64_t batch, BatchEnd end, const std::string& verdict,
                   const std::vector<std::int64_t>& tavIds);
    // Writes the answers recorded so far; durable on return.
    void flush();

private:
    Journal(std::unique_ptr<SqliteHandle> db, std::string path, int lockFd);
    void writeEnds();

    std::unique_ptr<SqliteHandle> db_;
    std::string path_;
    int lockFd_ = -1;
    SendSpec spec_;
    SendProgress progress_;
    std::vector<InFlightBatch> inFlight_;
    struct End {
        std::int64_t batch;
        BatchEnd end;
        std::string verdict;
        std::vector<std::int64_t> tavIds;
    };
    std::vector<End> unwritten_;
};
