/*
 * Hands out consecutive identifiers from a one-row SQLite table. The last number is read, the
 * range chosen and the next start stored in one transaction, so a range is on record before its
 * first number reaches the caller.
 */
#include "journal/own_identifiers.h"

#include <chrono>
#include <limits>

#include "cli_errors.h"
#include "journal/journal_files.h"
#include "journal/sqlite_handle.h"

std::int64_t reserveIdentifiers(const std::string& stateFolder, std::size_t count) {
    makePrivateFolder(stateFolder);
    const std::string path = stateFolder + "/identifiers.sqlite";
    try {
        SqliteHandle db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.run("PRAGMA journal_mode=WAL");
        db.run("PRAGMA synchronous=FULL");
        std::int64_t first = 0;
        // Two tavriks reserving at once take turns: the write lock comes first.
        inTransaction(db, [&] {
            db.run(
                "CREATE TABLE IF NOT EXISTS next_identifier(id INTEGER PRIMARY KEY CHECK (id = 1), next INTEGER NOT "
                "NULL)");
            const std::int64_t stored = db.number("SELECT next FROM next_identifier WHERE id = 1");
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            // number() gives 0 on a new file, so the clock wins there. At 1,700,000,000,000 ms a
            // request for 3 starts at 1,700,000,000,000,000 and stores that plus 3, where a second
            // call in the same millisecond begins.
            first = std::max<std::int64_t>(stored, std::int64_t(ms) * 1000);
            // Subtracting from the maximum tests the room left without the overflow that adding
            // count could cause.
            if (std::uint64_t(std::numeric_limits<std::int64_t>::max() - first) < count)
                throw LocalError("no identifiers are left in " + path);
            SqliteQuery store(
                db, "INSERT INTO next_identifier(id, next) VALUES(1, ?1) ON CONFLICT(id) DO UPDATE SET next = ?1");
            store.set(1, first + std::int64_t(count));
            store.done();
        });
        return first;
    } catch (const JournalError& error) {
        throw LocalError(error.what());
    }
}
