/*
 * Wraps an SQLite connection and its statements so that they are released by scope and failures
 * become JournalError. A query is prepared, bound with set() from index 1, then stepped with
 * next() and read from column 0, or run to its end with done(). Queries must be destroyed before
 * their handle, since SQLite will not close a connection that still has statements.
 */
#include "sqlite_handle.h"

#include <cstring>

SqliteHandle::SqliteHandle(const std::string& path, int flags) : path_(path) {
    // NOMUTEX turns off SQLite's own locking of the connection, so only one thread may use it at a
    // time.
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite can leave a handle even when opening fails. Its message is copied before the
        // close, which must happen here because a throwing constructor runs no destructor.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw JournalError("cannot open the journal " + path + ": " + message);
    }
    // A second program on the same file waits a little rather than failing.
    sqlite3_busy_timeout(db_, 5000);
}

SqliteHandle::~SqliteHandle() { sqlite3_close(db_); }

void SqliteHandle::fail(std::string_view doing) const {
    throw JournalError("the journal " + path_ + ": " + std::string(doing) + ": " + sqlite3_errmsg(db_));
}

void SqliteHandle::run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
}

// No row and a stored 0 look the same to the caller; reserveIdentifiers uses this for its first
// run.
std::int64_t SqliteHandle::number(const char* sql) {
    SqliteQuery query(*this, sql);
    return query.next() ? query.number(0) : 0;
}

SqliteQuery::SqliteQuery(SqliteHandle& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.raw(), sql, -1, &statement_, nullptr) != SQLITE_OK) db.fail(sql);
}

SqliteQuery::~SqliteQuery() { sqlite3_finalize(statement_); }

SqliteQuery& SqliteQuery::set(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) db_.fail("binding a value");
    return *this;
}

SqliteQuery& SqliteQuery::set(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go before the
    // statement runs.
    if (sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        db_.fail("binding a text");
    return *this;
}

SqliteQuery& SqliteQuery::setNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) db_.fail("binding a null");
    return *this;
}

SqliteQuery& SqliteQuery::set(int index, const std::vector<std::int64_t>& values) {
    const sqlite3_uint64 bytes = sqlite3_uint64(values.size()) * sizeof(std::int64_t);
    // A null pointer would bind NULL, so an empty list passes a non-null one with length 0 and is
    // stored as an empty blob. Three values take 24 bytes, in the machine's byte order.
    if (sqlite3_bind_blob64(statement_, index, values.empty() ? "" : static_cast<const void*>(values.data()), bytes,
                            SQLITE_TRANSIENT) != SQLITE_OK)
        db_.fail("binding a list");
    return *this;
}

bool SqliteQuery::next() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        // The reset ends the failed step but keeps its error on the connection, where fail() reads
        // it.
        sqlite3_reset(statement_);
        db_.fail(sqlite3_sql(statement_));
    }
    return false;
}

void SqliteQuery::done() {
    // Rows are discarded. Clearing the bindings means a parameter not set before the next run is
    // NULL, not the previous value.
    while (next()) {}
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteQuery::number(int column) const { return sqlite3_column_int64(statement_, column); }

bool SqliteQuery::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::string SqliteQuery::text(int column) const {
    // The text is fetched before its length, as fetching may convert it. Using the length keeps
    // embedded zero bytes.
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               std::size_t(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

std::vector<std::int64_t> SqliteQuery::numbers(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    const auto size = std::size_t(sqlite3_column_bytes(statement_, column));
    // Division drops a partial value: 20 bytes give two numbers.
    std::vector<std::int64_t> values(size / sizeof(std::int64_t));
    if (bytes && !values.empty()) std::memcpy(values.data(), bytes, values.size() * sizeof(std::int64_t));
    return values;
}
