#include "store/sqlite_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrik::sandbox {
namespace {

// A new state file is made readable by its owner alone, whatever the umask:
// it holds every text sent and received and the password hashes. SQLite
// gives its WAL and shared-memory files the database file's mode, so they
// follow. An existing file keeps the mode it has.
void createPrivately(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file >= 0) {
        ::close(file);
    } else if (errno != EEXIST) {
        throw SqliteError("cannot create the state file '" + path + "': " + std::strerror(errno), SQLITE_CANTOPEN);
    }
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) : path_(path) {
    // SQLite counts every allocation under a process-wide mutex unless told
    // not to, before its first use; nothing here reads the counts, and the
    // writer's commits allocate for every row. Refused, harmlessly, when
    // SQLite is already in use.
    static const int noMemoryCounts = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    static_cast<void>(noMemoryCounts);
    createPrivately(path);
    // One thread at a time uses the connection (the store's writer, once
    // it runs), so SQLite's own mutex around every call is left out: a
    // commit of many sends makes some ten calls a message.
    const int code = sqlite3_open_v2(path.c_str(), &handle_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw SqliteError("cannot open the state file '" + path + "': " + message, code);
    }
    sqlite3_extended_result_codes(handle_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    // Statements are finalized before the connection closes.
    prepared_.clear();
    sqlite3_close(handle_);
}

SqliteStatement& SqliteDatabase::prepared(const std::string& sql) {
    auto& kept = prepared_[sql];
    if (!kept) kept = std::make_unique<SqliteStatement>(*this, sql);
    kept->rewind();
    return *kept;
}

void SqliteDatabase::fail(const std::string& doing, int code) const {
    throw SqliteError("state file '" + path_ + "': " + doing + ": " + sqlite3_errmsg(handle_), code);
}

void SqliteDatabase::execute(const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(handle_, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (code != SQLITE_OK) fail(sql, code);
}

std::int64_t SqliteDatabase::integerOf(const char* sql) {
    SqliteStatement statement(*this, sql);
    return statement.step() ? statement.integer(0) : 0;
}

std::string SqliteDatabase::textOf(const char* sql) {
    SqliteStatement statement(*this, sql);
    return statement.step() ? statement.text(0) : std::string();
}

SqliteStatement::SqliteStatement(SqliteDatabase& database, std::string_view sql) : database_(database) {
    const int code =
        sqlite3_prepare_v2(database.handle(), sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (code != SQLITE_OK) database.fail("preparing " + std::string(sql), code);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    const int code = sqlite3_bind_int64(statement_, index, value);
    if (code != SQLITE_OK) database_.fail("binding a value", code);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view value) {
    const int code =
        sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) database_.fail("binding a value", code);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::int64_t>& value) {
    if (value) return bind(index, *value);
    const int code = sqlite3_bind_null(statement_, index);
    if (code != SQLITE_OK) database_.fail("binding a value", code);
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    database_.fail(std::string("running ") + sqlite3_sql(statement_), code);
}

void SqliteStatement::run() {
    while (step()) {}
}

void SqliteStatement::rewind() { sqlite3_reset(statement_); }

void SqliteStatement::reset() {
    rewind();
    sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::optional<std::int64_t> SqliteStatement::optionalInteger(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return integer(column);
}

std::string SqliteStatement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return text(column);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database) {
    database_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (!done_) sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    database_.execute("COMMIT");
    done_ = true;
}

}  // namespace tavrik::sandbox
