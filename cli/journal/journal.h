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

#include <map>

#include "journal/journal_writer.h"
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
    // The send and progress, without the lock (for a list); it writes only to
    // mend what a tavrik killed while writing left.
    static void read(const std::string& path, SendSpec& spec, SendProgress& progress);

    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const std::string& path() const { return path_; }
    const SendSpec& spec() const { return spec_; }
    const SendProgress& progress() const { return progress_; }
    // The requests in flight when the journal was opened.
    const std::vector<InFlightBatch>& inFlight() const { return inFlight_; }

    // Marks the messages at these positions in flight and gives the
    // request's number. The mark is written while the caller goes on; the
    // request may leave once awaitMark has returned.
    std::int64_t markInFlight(const std::vector<std::int64_t>& positions);
    // Returns once the mark is durable; throws JournalError when it cannot be written.
    void awaitMark(std::int64_t batch);
    // The answer to a request, written while the caller goes on.
    // tavIds: one per position for sent and reconciled, else empty.
    void recordEnd(std::int64_t batch, BatchEnd end, const std::string& verdict,
                   const std::vector<std::int64_t>& tavIds);
    // Returns once everything recorded is durable; throws JournalError when
    // something could not be written.
    void flush();

private:
    Journal(std::unique_ptr<SqliteHandle> db, std::string path, int lockFd);

    std::unique_ptr<SqliteHandle> db_;
    std::string path_;
    int lockFd_ = -1;
    SendSpec spec_;
    SendProgress progress_;
    std::vector<InFlightBatch> inFlight_;
    std::int64_t lastBatch_ = 0;
    std::map<std::int64_t, std::uint64_t> marks_;  // a request's number, its mark's ticket
    std::unique_ptr<JournalWriter> writer_;
};
