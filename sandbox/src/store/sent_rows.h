#pragma once
// The sent messages in the state file. A send is one row of `sent_send`:
// its owner, its time, and its messages packed in one JSON array, their
// identifiers counting up from the row's first. What the operator changes
// of one message afterwards (its delivery state, its deletion) is a row of
// the small `sent_change`. The view `sent_message` gives one row a message,
// with the columns of the table it replaced, for the store's loading and
// for anyone reading the file with SQL.
#include "store/records.h"
#include "store/sqlite_database.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrik::sandbox {

// Times are kept as milliseconds since the epoch.
inline std::int64_t millisOf(TimePoint at) { return at.time_since_epoch().count(); }
inline TimePoint timeOf(std::int64_t millis) { return TimePoint{std::chrono::milliseconds{millis}}; }

// The two tables and the view, as a new file and a migrated one get them.
extern const char* const sentSchema;

// The columns of sent_message in the order readSent reads them.
extern const char* const sentColumns;

// Messages with consecutive identifiers, one owner and one send time, oldest
// first: one send, or a run of them as read from an older file.
using SentRun = std::span<const SentMessage>;

// Splits messages, oldest first, into runs.
std::vector<SentRun> runsOf(const std::vector<SentMessage>& messages);

// Writes the runs as rows of sent_send (a long run as several, so that a
// trim that cuts into one rewrites a small row), and what the operator set
// of any of their messages as rows of sent_change. Each statement carries
// up to 64 rows, so that a commit of many sends costs few statements; the
// few statements of each size are prepared once and kept.
void insertSent(SqliteDatabase& database, const std::vector<SentRun>& runs);

// Forgets the owner's messages with identifiers from range.first to
// range.last; another owner's messages among them stay.
void forgetSent(SqliteDatabase& database, const std::string& owner, IdRange range);

// Empties the entry of every message that is gone (deleted by the operator,
// or before its row's first kept one) and drops the row texts no kept
// message uses, as the operator's deletions and the trims do as they go:
// files of state version 4 kept such messages' recipients and texts.
void emptyGoneEntries(SqliteDatabase& database);

// The operator's delivery state of one message, from `at` on.
void writeSentState(SqliteDatabase& database, const std::string& owner, std::int64_t tavId, SmsStatus state,
                    TimePoint at);
// Forgets one message.
void deleteSentMessage(SqliteDatabase& database, const std::string& owner, std::int64_t tavId);
// Forgets every message of the owner; `lastGiven` is the last identifier
// handed out to anyone.
void clearSent(SqliteDatabase& database, const std::string& owner, std::int64_t lastGiven);

// Reads the messages a query of sentColumns gives, in its order: an older
// file's table, or the view.
std::vector<SentMessage> readSent(SqliteDatabase& database, const std::string& sql);

// Every kept message, oldest first. Read from the tables rather than the
// view: unpacking each row's array once, by SQLite's json_tree, takes a
// fifth of the view's time, which unpacks every field of every message on
// its own.
std::vector<SentMessage> loadSent(SqliteDatabase& database);

// The identifier after the last one the file holds a row for, deleted and
// cleared messages included: never handed out again. firstTavId for none.
std::int64_t nextSentId(SqliteDatabase& database);

}  // namespace tavrik::sandbox
