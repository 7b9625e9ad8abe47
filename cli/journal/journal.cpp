#include "journal/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

const char* const kSchema =
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE recipients(first INTEGER PRIMARY KEY, numbers TEXT NOT NULL, texts BLOB, your_ids BLOB NOT NULL);"
    "CREATE TABLE batches(id INTEGER PRIMARY KEY, positions BLOB NOT NULL, state TEXT NOT NULL, verdict TEXT,"
    " tav_ids BLOB, started INTEGER NOT NULL, ended INTEGER);";

// Milliseconds since 1970, the time of a request's mark and of its end.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const char* endName(BatchEnd end) {
    switch (end) {
        case BatchEnd::sent:
            return "sent";
        case BatchEnd::refused:
            return "refused";
        case BatchEnd::returned:
            return "returned";
        case BatchEnd::split:
            return "split";
        case BatchEnd::reconciled:
            return "reconciled";
    }
    return "";
}

std::optional<BatchEnd> endOf(const std::string& name) {
    for (BatchEnd end : {BatchEnd::sent, BatchEnd::refused, BatchEnd::returned, BatchEnd::split, BatchEnd::reconciled})
        if (name == endName(end)) return end;
    return std::nullopt;
}

void configure(SqliteHandle& db) {
    db.run("PRAGMA journal_mode=WAL");
    db.run("PRAGMA synchronous=FULL");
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

void appendSplit(std::vector<std::string>& items, const std::string& text, char separator) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        items.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return;
        at = end + 1;
    }
}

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
    SqliteQuery row(db, "INSERT INTO recipients(first, numbers, texts, your_ids) VALUES(?1, ?2, ?3, ?4)");
    for (std::size_t first = 0; first < spec.numbers.size(); first += kRecipientsPerRow) {
        const std::size_t end = std::min(first + kRecipientsPerRow, spec.numbers.size());
        row.set(1, std::int64_t(first)).set(2, joined(spec.numbers, first, end, '\n'));
        if (spec.texts.empty())
            row.setNull(3);
        else
            row.set(3, joined(spec.texts, first, end, '\0'));
        row.set(4, std::vector<std::int64_t>(spec.yourIds.begin() + std::ptrdiff_t(first),
                                             spec.yourIds.begin() + std::ptrdiff_t(end)));
        row.done();
    }
}

void readSpec(SqliteHandle& db, SendSpec& spec) {
    if (db.number("PRAGMA application_id") != kApplicationId)
        throw JournalError(db.path() + " is not a journal of tavrik");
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
    SqliteQuery rows(db, "SELECT numbers, texts, your_ids, texts IS NULL FROM recipients ORDER BY first");
    while (rows.next()) {
        appendSplit(spec.numbers, rows.text(0), '\n');
        if (!rows.number(3)) appendSplit(spec.texts, rows.text(1), '\0');
        const std::vector<std::int64_t> ids = rows.numbers(2);
        spec.yourIds.insert(spec.yourIds.end(), ids.begin(), ids.end());
    }
    if (spec.numbers.size() != count || spec.yourIds.size() != count ||
        (!spec.texts.empty() && spec.texts.size() != count) || spec.batchSize == 0 ||
        (spec.operation != "GroupSms" && spec.operation != "PtpSms"))
        throw JournalError(db.path() + " is a damaged journal");
}

void readProgress(SqliteHandle& db, const SendSpec& spec, SendProgress& progress,
                  std::vector<InFlightBatch>& inFlight) {
    progress = pendingProgress(spec.numbers.size());
    inFlight.clear();
    SqliteQuery batches(db, "SELECT positions, state, verdict, tav_ids, id, started FROM batches ORDER BY id");
    while (batches.next()) {
        const std::vector<std::int64_t> positions = batches.numbers(0);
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
}

// Holds the file with flock, which SQLite's own locks do not touch.
int lockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw JournalError("cannot open the journal " + path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw JournalError("the journal " + path + " is in use by another tavrik");
    }
    return fd;
}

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
    db_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<Journal> Journal::create(const std::string& path, const SendSpec& spec) {
    const auto exists = [&path] {
        return JournalError("the journal " + path + " exists already; to go on with it: tavrik resume " + path);
    };
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) throw exists();
    // Written whole under a draft name, then given its own: a journal is never
    // seen half-written. A draft left by a tavrik stopped while writing it
    // held no send yet (nothing is sent before the journal is whole) and is
    // written afresh. The file is private before SQLite writes a byte to it.
    const std::string draft = path + ".new";
    const int fd = ::open(draft.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw JournalError("cannot create the journal " + path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw JournalError("the journal " + path + " is being written by another tavrik");
    }
    try {
        if (::ftruncate(fd, 0) != 0)
            throw JournalError("cannot create the journal " + path + ": " + std::strerror(errno));
        ::unlink((draft + "-wal").c_str());
        ::unlink((draft + "-shm").c_str());
        {
            SqliteHandle db(draft, SQLITE_OPEN_READWRITE);
            configure(db);
            inTransaction(db, [&] {
                db.run(kSchema);
                db.run(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
                db.run(("PRAGMA user_version=" + std::to_string(kLayoutVersion)).c_str());
                writeSpec(db, spec);
            });
            // Closing the only connection moves the write-ahead log into the file.
        }
        if (::link(draft.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) throw exists();
            throw JournalError("cannot create the journal " + path + ": " + std::strerror(errno));
        }
        ::unlink(draft.c_str());
        syncFolder(path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return open(path);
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
    readSpec(*journal->db_, journal->spec_);
    readProgress(*journal->db_, journal->spec_, journal->progress_, journal->inFlight_);
    return journal;
}

void Journal::read(const std::string& path, SendSpec& spec, SendProgress& progress) {
    SqliteHandle db(path, SQLITE_OPEN_READONLY);
    readSpec(db, spec);
    std::vector<InFlightBatch> inFlight;
    readProgress(db, spec, progress, inFlight);
}

void Journal::writeEnds() {
    SqliteQuery end(*db_,
                    "UPDATE batches SET state = ?2, verdict = ?3, tav_ids = ?4,"
                    " ended = ?5 WHERE id = ?1");
    for (const End& e : unwritten_) {
        end.set(1, e.batch).set(2, std::string_view(endName(e.end))).set(3, e.verdict).set(4, e.tavIds).set(5, nowMs());
        end.done();
    }
}

std::int64_t Journal::markInFlight(const std::vector<std::int64_t>& positions) {
    std::int64_t batch = 0;
    inTransaction(*db_, [&] {
        writeEnds();
        SqliteQuery mark(*db_, "INSERT INTO batches(positions, state, started) VALUES(?1, 'in flight', ?2)");
        mark.set(1, positions).set(2, nowMs());
        mark.done();
        batch = sqlite3_last_insert_rowid(db_->raw());
    });
    unwritten_.clear();
    return batch;
}

void Journal::recordEnd(std::int64_t batch, BatchEnd end, const std::string& verdict,
                        const std::vector<std::int64_t>& tavIds) {
    unwritten_.push_back({batch, end, verdict, tavIds});
}

void Journal::flush() {
    if (unwritten_.empty()) return;
    inTransaction(*db_, [&] { writeEnds(); });
    unwritten_.clear();
}
