#pragma once
// The rows of sent messages in the state file: how one is bound to an
// INSERT's parameters, and many inserted with few statements.
#include "store/records.h"
#include "store/sqlite_database.h"

#include <cstdint>
#include <vector>

namespace tavrik::sandbox {

// Times are kept as milliseconds since the epoch.
inline std::int64_t millisOf(TimePoint at) { return at.time_since_epoch().count(); }

// Inserts the messages in their order. Each statement carries up to 64 rows
// (9 parameters a row, well within SQLite's limit), so that a batch of many
// sends costs a statement per 64 messages rather than one per message; the
// few statements of each size are prepared once and kept.
void insertSent(SqliteDatabase& database, const std::vector<const SentMessage*>& messages);

}  // namespace tavrik::sandbox
