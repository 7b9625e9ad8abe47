/*
 * Keeps a send in an SQLite file so that one cut short can be resumed. create writes the whole
 * send in one transaction; open and read load it again and replay its batches into a SendProgress.
 * During the send, markInFlight queues a batch's mark, awaitMark waits for it, and recordEnd
 * queues the outcome; a batch with a mark but no end comes back from open as in flight. A
 * JournalWriter works on the Journal's connection, and a flock held for the Journal's lifetime
 * keeps a second create or open out.
 */
#include "journal/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace {

// The file's marks: "TVJN" as the application, the layout's version.
constexpr std::int64_t kApplicationId = 0x54564A4E;
constexpr std::int64_t kLayoutVersion = 1;
// Recipients are kept in rows of this many, so that writing 100,000 costs
// a hundred rows rather than a hundred thousand.
constexpr std::size_t kRecipientsPerRow = 1000;

// recipients has one row per block, keyed by the index of its first number; numbers are joined by
// line feeds, texts by NULs, and one of your_ids and first_id is NULL. The state of a batch is 'in
// flight' or a name from batchEndName.
const char* const kSchema =
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE recipients(first INTEGER PRIMARY KEY, numbers TEXT NOT NULL, texts BLOB, your_ids BLOB,"
    " first_id INTEGER);"
    "CREATE TABLE batches(id INTEGER PRIMARY KEY, positions BLOB NOT NULL, state TEXT NOT NULL, verdict TEXT,"
    " tav_ids BLOB, started INTEGER NOT NULL, ended INTEGER);";

// Milliseconds since 1970, the time of a request's mark and of its end.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Undoes batchEndName by trying each end. A new BatchEnd has to be added to this list, or
// readProgress takes its batches for damage.
std::optional<BatchEnd> endOf(const std::string& name) {
    for (BatchEnd end : {BatchEnd::sent, BatchEnd::refused, BatchEnd::returned, BatchEnd::split, BatchEnd::reconciled})
        if (name == batchEndName(end)) return end;
    return std::nullopt;
}

void configure(SqliteHandle& db) {
    db.run("PRAGMA journal_mode=WAL");
    // With a write-ahead log, FULL syncs at each commit; NORMAL could lose the last commits in a
    // power cut, and with them the mark of a batch already sent.
    db.run("PRAGMA synchronous=FULL");
    // The write-ahead log is moved into the file by the next run, or by
    // SQLite as it grows, not at the end of a send that is waited for.
    sqlite3_db_config(db.raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// Joins texts that hold no NUL (the input checks refuse one) with NULs.
std::string joined(const std::vector<std::string>& items, std::size_t begin, std::size_t end, char separator) {
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        if (i != begin) out += separator;
        out += items[i];
    }
    return out;
}

// Reverses joined for one item or more. An empty text gives one empty item, and a closing
// separator adds another: three empty texts are stored as two NULs and come back as three.
void appendSplit(std::vector<std::string>& items, const std::string& text, char separator) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        items.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return;
        at = end + 1;
    }
}

// readSpec looks these up by the same names; one renamed on one side alone reads back as an empty
// text. count is there so that readSpec can notice missing rows.
std::vector<std::pair<const char*, std::string>> settingsOf(const SendSpec& s) {
    return {{"operation", s.operation},
            {"sender", s.sender},
            {"flash", s.flash ? "1" : "0"},
            {"at", s.at},
            {"batch_size", std::to_string(s.batchSize)},
            {"skipped", std::to_string(s.skipped)},
            {"created", s.created},
            {"wsdl", s.wsdl},
            {"address", s.address},
            {"namespace", s.serviceNamespace},
            {"user", s.user},
            {"profile", s.profile},
            {"config", s.config},
            {"text", s.text},
            {"count", std::to_string(s.numbers.size())}};
}

// A setting that is absent arrives as an empty text, on which stoull throws; that becomes a
// JournalError like other damage.
std::size_t sizeSetting(const std::string& text) {
    try {
        return std::size_t(std::stoull(text));
    } catch (const std::exception&) {
        throw JournalError("a damaged setting in the journal");
    }
}

void writeSpec(SqliteHandle& db, const SendSpec& spec) {
    SqliteQuery setting(db, "INSERT INTO settings(name, value) VALUES(?1, ?2)");
    for (const auto& [name, value] : settingsOf(spec)) {
        setting.set(1, std::string_view(name)).set(2, value);
        setting.done();
    }
    SqliteQuery row(db, "INSERT INTO recipients(first, numbers, texts, your_ids, first_id) VALUES(?1, ?2, ?3, ?4, ?5)");
    // 2500 numbers give rows that start at 0, 1000 and 2000, the last with 500.
    for (std::size_t first = 0; first < spec.numbers.size(); first += kRecipientsPerRow) {
        const std::size_t end = std::min(first + kRecipientsPerRow, spec.numbers.size());
        row.set(1, std::int64_t(first)).set(2, joined(spec.numbers, first, end, '\n'));
        if (spec.texts.empty())
            row.setNull(3);
        else
            row.set(3, joined(spec.texts, first, end, '\0'));
        // Consecutive identifiers (tavrik's own, --client-ids-from) are kept
        // as their first.
        const auto ids = spec.yourIds.begin() + std::ptrdiff_t(first);
        // yourIds needs one entry per number. 7, 8, 9 are kept as first_id 7 alone, while 7, 9, 10
        // are kept as a list; a row of one number counts as consecutive.
        bool consecutive = true;
        for (std::size_t i = first + 1; i < end && consecutive; ++i)
            consecutive = spec.yourIds[i] == spec.yourIds[i - 1] + 1;
        if (consecutive) {
            row.setNull(4).set(5, *ids);
        } else {
            row.set(4, std::vector<std::int64_t>(ids, spec.yourIds.begin() + std::ptrdiff_t(end))).setNull(5);
        }
        row.done();
    }
}

void readSpec(SqliteHandle& db, SendSpec& spec) {
    const std::int64_t application = db.number("PRAGMA application_id");
    if (application == 0 && db.number("SELECT count(*) FROM sqlite_schema") == 0)
        throw JournalError(db.path() +
                           " holds no send: tavrik stopped while writing it, before anything was sent; send again "
                           "with --journal " +
                           db.path() + " or delete it");
    if (application != kApplicationId) throw JournalError(db.path() + " is not a journal of tavrik");
    if (db.number("PRAGMA user_version") > kLayoutVersion)
        throw JournalError(db.path() + " is a journal of a newer tavrik");
    std::map<std::string, std::string> settings;
    SqliteQuery all(db, "SELECT name, value FROM settings");
    while (all.next()) settings[all.text(0)] = all.text(1);
    spec.operation = settings["operation"];
    spec.sender = settings["sender"];
    spec.flash = settings["flash"] == "1";
    spec.at = settings["at"];
    spec.batchSize = sizeSetting(settings["batch_size"]);
    spec.skipped = sizeSetting(settings["skipped"]);
    spec.created = settings["created"];
    spec.wsdl = settings["wsdl"];
    spec.address = settings["address"];
    spec.serviceNamespace = settings["namespace"];
    spec.user = settings["user"];
    spec.profile = settings["profile"];
    spec.config = settings["config"];
    spec.text = settings["text"];
    const std::size_t count = sizeSetting(settings["count"]);
    SqliteQuery rows(db,
                     "SELECT numbers, texts, your_ids, texts IS NULL, first_id, first_id IS NULL FROM recipients "
                     "ORDER BY first");
    while (rows.next()) {
        const std::size_t before = spec.numbers.size();
        appendSplit(spec.numbers, rows.text(0), '\n');
        // NULL is asked for by itself, because appendSplit would turn even an empty text into one
        // item, and texts would no longer be empty.
        if (!rows.number(3)) appendSplit(spec.texts, rows.text(1), '\0');
        if (rows.number(5)) {
            const std::vector<std::int64_t> ids = rows.numbers(2);
            spec.yourIds.insert(spec.yourIds.end(), ids.begin(), ids.end());
        } else {
            for (std::size_t i = before; i < spec.numbers.size(); ++i)
                spec.yourIds.push_back(rows.number(4) + std::int64_t(i - before));
        }
    }
    // Each list must hold as many entries as were counted when the send was written; texts may
    // instead be absent altogether.
    if (spec.numbers.size() != count || spec.yourIds.size() != count ||
        (!spec.texts.empty() && spec.texts.size() != count) || spec.batchSize == 0 ||
        (spec.operation != "GroupSms" && spec.operation != "PtpSms"))
        throw JournalError(db.path() + " is a damaged journal");
}

// Replays the batches in the order of their ids, so for a position that stands in several of them
// the later outcome is applied last. Returns the highest id, or 0 when there is none, from which
// markInFlight counts on.
std::int64_t readProgress(SqliteHandle& db, const SendSpec& spec, SendProgress& progress,
                          std::vector<InFlightBatch>& inFlight) {
    std::int64_t lastBatch = 0;
    progress = pendingProgress(spec.numbers.size());
    inFlight.clear();
    SqliteQuery batches(db, "SELECT positions, state, verdict, tav_ids, id, started FROM batches ORDER BY id");
    while (batches.next()) {
        const std::vector<std::int64_t> positions = batches.numbers(0);
        lastBatch = std::max(lastBatch, batches.number(4));
        // The positions come from the file, and the progress was made for exactly this many
        // numbers; one out of range must not reach applyInFlight or applyEnd.
        for (std::int64_t at : positions)
            if (at < 0 || std::size_t(at) >= spec.numbers.size())
                throw JournalError(db.path() + " is a damaged journal");
        const std::string state = batches.text(1);
        if (state == "in flight") {
            applyInFlight(progress, positions);
            inFlight.push_back({batches.number(4), positions, batches.number(5)});
            continue;
        }
        const auto end = endOf(state);
        if (!end) throw JournalError(db.path() + " is a damaged journal");
        applyEnd(progress, positions, *end, batches.text(2), batches.numbers(3));
    }
    return lastBatch;
}

// Holds the file with flock, which SQLite's own locks do not touch.
int lockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw JournalError("cannot open the journal " + path + ": " + std::strerror(errno));
    // LOCK_NB makes a journal in use fail at once instead of waiting for the other send. The lock
    // lasts while this descriptor is open, so the caller has to keep it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw JournalError("the journal " + path + " is in use by another tavrik");
    }
    return fd;
}

// A new file's name lives in its folder: without this sync a power cut could lose the journal
// although its contents were synced. The path is made absolute first, since a bare file name has
// no parent.
void syncFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0) ::close(fd);
        throw JournalError("cannot sync the folder of the journal " + path + ": " + std::strerror(errno));
    }
    ::close(fd);
}

}  // namespace

Journal::Journal(std::unique_ptr<SqliteHandle> db, std::string path, int lockFd)
        : db_(std::move(db)), path_(std::move(path)), lockFd_(lockFd) {}

Journal::~Journal() {
    try {
        flush();
    } catch (const std::exception&) {
        // A lost answer costs a reconciliation at the next resume, nothing more.
    }
    // The writer was built on *db_, so it goes first; the lock goes last, so no other run can take
    // the journal while this connection is open.
    writer_.reset();
    db_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<Journal> Journal::create(const std::string& path, const SendSpec& spec) {
    // The file is private before SQLite writes a byte to it: it holds the
    // numbers and texts. An empty file, or an SQLite file without a table, is
    // one a tavrik stopped while writing it (the send is written in one
    // transaction, and nothing is sent before it is whole), so it is written
    // afresh.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw JournalError("cannot create the journal " + path + ": " + std::strerror(errno));
    struct stat file {};
    const bool empty = ::fstat(fd, &file) == 0 && file.st_size == 0;
    ::close(fd);
    const int lock = lockFile(path);
    std::unique_ptr<Journal> journal;
    try {
        auto db = std::make_unique<SqliteHandle>(path, SQLITE_OPEN_READWRITE);
        const bool unwritten = empty || (db->number("PRAGMA application_id") == 0 &&
                                         db->number("SELECT count(*) FROM sqlite_schema") == 0);
        if (!unwritten)
            throw JournalError("the journal " + path + " exists already; to go on with it: tavrik resume " + path);
        // Done before the transaction, as SQLite cannot switch to a write-ahead log inside one.
        configure(*db);
        // The marks belong to the same transaction as the tables and the send, so a run stopped in
        // here leaves application_id 0 and no table, the state that readSpec and the test above
        // recognise.
        inTransaction(*db, [&] {
            db->run(kSchema);
            db->run(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
            db->run(("PRAGMA user_version=" + std::to_string(kLayoutVersion)).c_str());
            writeSpec(*db, spec);
        });
        // The Journal owns the lock from here, so this has to stay the last step of the block; a
        // throw after it would close the descriptor twice.
        journal.reset(new Journal(std::move(db), path, lock));
    } catch (...) {
        ::close(lock);
        throw;
    }
    syncFolder(path);
    journal->spec_ = spec;
    journal->progress_ = pendingProgress(spec.numbers.size());
    journal->writer_ = std::make_unique<JournalWriter>(*journal->db_);
    return journal;
}

std::unique_ptr<Journal> Journal::open(const std::string& path) {
    const int lock = lockFile(path);
    std::unique_ptr<Journal> journal;
    try {
        auto db = std::make_unique<SqliteHandle>(path, SQLITE_OPEN_READWRITE);
        configure(*db);
        journal.reset(new Journal(std::move(db), path, lock));
    } catch (...) {
        ::close(lock);
        throw;
    }
    // Outside the block, as the Journal now owns the lock: a throw here closes it through the
    // destructor, whose flush does nothing while there is no writer.
    readSpec(*journal->db_, journal->spec_);
    journal->lastBatch_ = readProgress(*journal->db_, journal->spec_, journal->progress_, journal->inFlight_);
    journal->writer_ = std::make_unique<JournalWriter>(*journal->db_);
    return journal;
}

// Takes no flock, so a run that holds the journal does not keep it out; it sees what is committed
// by then. Batches in flight show in progress alone, and their list is dropped.
void Journal::read(const std::string& path, SendSpec& spec, SendProgress& progress) {
    // A tavrik killed while writing can leave a hot rollback journal or a
    // write-ahead log whose index must be rebuilt; only a connection that may
    // write can mend either, and a read-only one refuses the file. The read
    // changes nothing else, so it opens for writing whenever it can.
    const int flags = ::access(path.c_str(), W_OK) == 0 ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    SqliteHandle db(path, flags);
    readSpec(db, spec);
    std::vector<InFlightBatch> inFlight;
    readProgress(db, spec, progress, inFlight);
}

// Ids go on from the highest one in the file. This only queues the mark: the caller has to call
// awaitMark before it sends, or a stop could leave a sent batch that the journal knows nothing of.
std::int64_t Journal::markInFlight(const std::vector<std::int64_t>& positions) {
    const std::int64_t batch = ++lastBatch_;
    marks_[batch] = writer_->queue({true, batch, positions, BatchEnd::sent, {}, {}, nowMs()});
    return batch;
}

void Journal::awaitMark(std::int64_t batch) {
    const auto found = marks_.find(batch);
    if (found == marks_.end()) return;
    writer_->await(found->second);
    marks_.erase(found);
}

// Nothing waits for the end here; if it is lost, the batch reads as in flight at the next open.
// The positions are left empty, as the mark already gave them.
void Journal::recordEnd(std::int64_t batch, BatchEnd end, const std::string& verdict,
                        const std::vector<std::int64_t>& tavIds) {
    writer_->queue({false, batch, {}, end, verdict, tavIds, nowMs()});
}

void Journal::flush() {
    if (writer_) writer_->drain();
}
