#pragma once
// RAII holders for an SQLite connection and its prepared statements. Every
// value reaches SQL through a bound parameter, never through the SQL text.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrik::sandbox {

class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class SqliteDatabase;

class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, in the order of the ?s.
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, std::string_view value);
    SqliteStatement& bind(int index, const std::optional<std::int64_t>& value);

    // Steps once: true while a row is there to read.
    bool step();
    // Runs to its end.
    void run();
    // Back to its start with no values bound, to be run again.
    void reset();
    // Back to its start with the values of its last run still bound.
    void rewind();

    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;

private:
    SqliteDatabase& database_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
public:
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs SQL that takes no parameters (schema, pragmas, transactions).
    void execute(const char* sql);
    // The one integer the SQL answers (a pragma, a count).
    std::int64_t integerOf(const char* sql);
    std::string textOf(const char* sql);
    // The statement for SQL run on every send, prepared once and kept, back
    // at its start: preparing costs more than a small insert. The caller
    // binds every parameter (the last run's values are still bound: clearing
    // the 576 of a 64-row insert cost a sixth of the insert).
    SqliteStatement& prepared(const std::string& sql);

    sqlite3* handle() const { return handle_; }
    [[noreturn]] void fail(const std::string& doing, int code) const;

private:
    sqlite3* handle_ = nullptr;
    std::string path_;
    std::map<std::string, std::unique_ptr<SqliteStatement>> prepared_;
};

// Commits when commit() is called, rolls back when it goes out of scope
// before that (an exception on the way).
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDatabase& database_;
    bool done_ = false;
};

}  // namespace tavrik::sandbox
