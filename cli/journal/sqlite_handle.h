// The journal's SQLite connection and statements. Values reach SQL only as
// bound parameters; a failure throws JournalError with SQLite's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class JournalError : public std::runtime_error {
public:
    explicit JournalError(const std::string& message) : std::runtime_error(message) {}
};

class SqliteHandle {
public:
    // flags: SQLITE_OPEN_READONLY or SQLITE_OPEN_READWRITE, with SQLITE_OPEN_CREATE or not.
    SqliteHandle(const std::string& path, int flags);
    ~SqliteHandle();
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    // SQL without parameters: the schema, pragmas, BEGIN and COMMIT.
    void run(const char* sql);
    std::int64_t number(const char* sql);

    sqlite3* raw() const { return db_; }
    const std::string& path() const { return path_; }
    [[noreturn]] void fail(std::string_view doing) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

class SqliteQuery {
public:
    SqliteQuery(SqliteHandle& db, const char* sql);
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    // Parameters count from 1.
    SqliteQuery& set(int index, std::int64_t value);
    SqliteQuery& set(int index, std::string_view value);
    SqliteQuery& setNull(int index);
    // 64-bit numbers packed in a blob, in order.
    SqliteQuery& set(int index, const std::vector<std::int64_t>& values);

    // One step: true while a row is there. done() runs to the end and resets
    // the statement, so it can be bound again.
    bool next();
    void done();

    std::int64_t number(int column) const;
    bool isNull(int column) const;
    std::string text(int column) const;
    std::vector<std::int64_t> numbers(int column) const;

private:
    SqliteHandle& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Runs the writes in one transaction (taking the write lock first), rolled
// back when one of them throws.
template <class Writes> void inTransaction(SqliteHandle& db, Writes writes) {
    db.run("BEGIN IMMEDIATE");
    try {
        writes();
        db.run("COMMIT");
    } catch (...) {
        sqlite3_exec(db.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}
