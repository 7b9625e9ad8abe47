#include "store/sent_rows.h"

#include "store/store.h"
#include "util/json_string.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace tavrik::sandbox {

// A row's text and parts are those of its first message, its delivery
// state the one most of its messages settle in; each message is an array
// [recipient, parts, state, your id, text], in which null stands for the
// row's value and trailing nulls are left out, so that a group send's
// message is little more than its number. Messages
// before first_kept were pushed out of the history by a trim that cut into
// the row; last_id lets a trim tell a row it takes whole from one it cuts.
const char* const sentSchema = R"sql(
CREATE TABLE sent_send (
    first_id INTEGER PRIMARY KEY,
    last_id INTEGER NOT NULL,
    first_kept INTEGER NOT NULL,
    owner TEXT NOT NULL REFERENCES account (username),
    send_at_ms INTEGER NOT NULL,
    text TEXT NOT NULL,
    parts INTEGER NOT NULL,
    final_state TEXT NOT NULL,
    messages TEXT NOT NULL
);
CREATE TABLE sent_change (
    tav_id INTEGER PRIMARY KEY,
    owner TEXT NOT NULL REFERENCES account (username),
    final_state TEXT,
    state_set_at_ms INTEGER,
    deleted INTEGER NOT NULL DEFAULT 0
);
CREATE VIEW sent_message (tav_id, owner, recipient, text, parts, send_at_ms, final_state, your_id,
                          state_set_at_ms) AS
SELECT s.first_id + m.key, s.owner, m.value ->> 0, coalesce(m.value ->> 4, s.text),
       coalesce(m.value ->> 1, s.parts), s.send_at_ms, coalesce(c.final_state, m.value ->> 2, s.final_state),
       m.value ->> 3, c.state_set_at_ms
FROM sent_send AS s
JOIN json_each(s.messages) AS m
LEFT JOIN sent_change AS c ON c.tav_id = s.first_id + m.key
WHERE s.first_id + m.key >= s.first_kept AND coalesce(c.deleted, 0) = 0;
)sql";

const char* const sentColumns =
    "tav_id, owner, recipient, text, parts, send_at_ms, final_state, your_id, state_set_at_ms";

namespace {

constexpr int columns = 9;
constexpr std::size_t largestChunk = 64;
// The messages of one row at most: a trim that cuts into a row rewrites it,
// and a row of this many group-send messages still fits one 4 KiB page.
constexpr std::size_t rowMessages = 128;

// The INSERT of each row count up to the largest chunk, written once: the
// text is the key of the kept statement.
const std::string& insertSql(std::size_t rows) {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all(largestChunk + 1);
        for (std::size_t count = 1; count <= largestChunk; ++count) {
            std::string& sql = all[count];
            sql =
                "INSERT INTO sent_send (first_id, last_id, first_kept, owner, send_at_ms, text, parts, final_state, "
                "messages) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
            for (std::size_t i = 1; i < count; ++i) sql += ", (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        }
        return all;
    }();
    return texts[rows];
}

// The state most of the row's messages settle in; the first message's
// among the most common. A group send's first recipient is no likelier
// than another to be the one with a state of its own, and a state named in
// every other message grew such a row by two thirds: two rows of a send of
// a hundred no longer fitted one page, and each commit wrote more pages.
SmsStatus rowState(SentRun row) {
    std::map<SmsStatus, std::size_t> counts;
    SmsStatus common = row.front().finalState;
    for (const SentMessage& message : row) {
        const std::size_t count = ++counts[message.finalState];
        if (count > counts[common]) common = message.finalState;
    }
    return common;
}

// The packed array of a row's messages, against the row's values.
std::string packed(SentRun row, SmsStatus state) {
    const SentMessage& head = row.front();
    std::string out = "[";
    for (const SentMessage& message : row) {
        if (out.size() > 1) out += ',';
        out += '[';
        appendJsonString(out, message.recipient);
        // Each slot is null when it is the row's, and nothing after the last
        // one that is not.
        std::string slots[4];
        if (message.parts != head.parts) slots[0] = std::to_string(message.parts);
        if (message.finalState != state) appendJsonString(slots[1], literalName(message.finalState));
        if (message.yourId) slots[2] = std::to_string(*message.yourId);
        if (message.text != head.text) appendJsonString(slots[3], message.text);
        int last = 3;
        while (last >= 0 && slots[last].empty()) --last;
        for (int slot = 0; slot <= last; ++slot) {
            out += ',';
            out += slots[slot].empty() ? "null" : slots[slot];
        }
        out += ']';
    }
    return out + "]";
}

// A row's packed messages and the state they are written against.
struct PackedRow {
    SmsStatus state = SmsStatus::Sent;
    std::string messages;
};

void bindRow(SqliteStatement& statement, int first, SentRun row, const PackedRow& packedRow) {
    const SentMessage& head = row.front();
    statement.bind(first, head.tavId)
        .bind(first + 1, row.back().tavId)
        .bind(first + 2, head.tavId)
        .bind(first + 3, head.owner)
        .bind(first + 4, millisOf(head.sendAt))
        .bind(first + 5, head.text)
        .bind(first + 6, std::int64_t{head.parts})
        .bind(first + 7, literalName(packedRow.state))
        .bind(first + 8, packedRow.messages);
}

void insertRows(SqliteDatabase& database, const std::vector<SentRun>& rows) {
    std::vector<PackedRow> messages;
    messages.reserve(rows.size());
    for (const SentRun row : rows) {
        const SmsStatus state = rowState(row);
        messages.push_back({state, packed(row, state)});
    }
    std::size_t at = 0;
    // Chunks of 64, then of the powers of two below it: at most seven
    // statements of different sizes are ever prepared.
    for (std::size_t chunk = largestChunk; chunk > 0; chunk /= 2) {
        while (rows.size() - at >= chunk) {
            SqliteStatement& insert = database.prepared(insertSql(chunk));
            for (std::size_t row = 0; row < chunk; ++row)
                bindRow(insert, static_cast<int>(row) * columns + 1, rows[at + row], messages[at + row]);
            insert.run();
            at += chunk;
        }
    }
}

SmsStatus stateNamed(const std::string& name) {
    if (const auto state = parseSmsStatus(name)) return *state;
    throw std::runtime_error("the state file holds an unknown delivery state '" + name + "'");
}

}  // namespace

std::vector<SentRun> runsOf(const std::vector<SentMessage>& messages) {
    std::vector<SentRun> runs;
    std::size_t start = 0;
    for (std::size_t at = 1; at <= messages.size(); ++at) {
        const bool ends = at == messages.size() || messages[at].tavId != messages[at - 1].tavId + 1 ||
                          messages[at].owner != messages[start].owner || messages[at].sendAt != messages[start].sendAt;
        if (!ends) continue;
        runs.emplace_back(messages.data() + start, at - start);
        start = at;
    }
    return runs;
}

void insertSent(SqliteDatabase& database, const std::vector<SentRun>& runs) {
    std::vector<SentRun> rows;
    for (const SentRun run : runs) {
        for (std::size_t at = 0; at < run.size(); at += rowMessages)
            rows.push_back(run.subspan(at, std::min(rowMessages, run.size() - at)));
    }
    insertRows(database, rows);
    // Only a seed or an older file's messages can carry the operator's state.
    for (const SentRun run : runs) {
        for (const SentMessage& message : run)
            if (message.stateSetAt)
                writeSentState(database, message.owner, message.tavId, message.finalState, *message.stateSetAt);
    }
}

namespace {

// A message that is gone (deleted by the operator, or pushed out of the
// history by a trim that cut into its row) is kept in its row's array as
// an empty entry, so that the places of the others, their identifiers, stay
// as they are; its recipient, text and own identifier leave the file.
constexpr std::string_view goneMessage = "[]";

// The row's text belongs to the messages that name none of their own; once
// none of those is kept, it leaves the file too.
void dropUnusedRowText(SqliteDatabase& database, std::int64_t firstId) {
    database
        .prepared(
            "UPDATE sent_send SET text = '' WHERE first_id = ?1 AND text <> '' AND NOT EXISTS ("
            "SELECT 1 FROM json_each(messages) AS m WHERE first_id + m.key >= first_kept "
            "AND json_array_length(m.value) > 0 AND m.value ->> 4 IS NULL)")
        .bind(1, firstId)
        .run();
}

// The row holding a message: the last one that starts at or before it.
constexpr const char* rowOfMessage =
    "(SELECT first_id FROM sent_send WHERE first_id <= ?1 ORDER BY first_id DESC LIMIT 1)";

// Empties the entries of one row whose identifiers `gone` picks, by
// writing its array again, and then drops the row's text if it is unused.
template <typename Gone> void emptyEntries(SqliteDatabase& database, std::int64_t firstId, Gone gone) {
    std::string messages = "[";
    {
        SqliteStatement entries(database,
                                "SELECT m.key, m.value FROM sent_send AS s, json_each(s.messages) AS m "
                                "WHERE s.first_id = ?1 ORDER BY m.key");
        entries.bind(1, firstId);
        while (entries.step()) {
            if (messages.size() > 1) messages += ',';
            messages += gone(firstId + entries.integer(0)) ? std::string(goneMessage) : entries.text(1);
        }
    }
    messages += ']';
    database.prepared("UPDATE sent_send SET messages = ?2 WHERE first_id = ?1")
        .bind(1, firstId)
        .bind(2, messages)
        .run();
    dropUnusedRowText(database, firstId);
}

}  // namespace

void emptyGoneEntries(SqliteDatabase& database) {
    std::set<std::int64_t> deleted;
    {
        SqliteStatement marks(database, "SELECT tav_id FROM sent_change WHERE deleted <> 0");
        while (marks.step()) deleted.insert(marks.integer(0));
    }
    // The rows a trim cut into, and those holding a message the operator
    // deleted: the only ones that can hold a gone message's entry.
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    {
        SqliteStatement found(database,
                              "SELECT first_id, first_kept FROM sent_send AS s WHERE first_kept > first_id "
                              "OR EXISTS (SELECT 1 FROM sent_change AS c WHERE c.tav_id BETWEEN s.first_id "
                              "AND s.last_id AND c.deleted <> 0)");
        while (found.step()) rows.emplace_back(found.integer(0), found.integer(1));
    }
    for (const auto& [firstId, firstKept] : rows) {
        emptyEntries(database, firstId, [&deleted, firstKept = firstKept](std::int64_t id) {
            return id < firstKept || deleted.count(id) > 0;
        });
    }
}

void forgetSent(SqliteDatabase& database, const std::string& owner, IdRange range) {
    // The range starts at the owner's oldest kept message, which may lie
    // inside a row an earlier trim cut into: the rows looked at start at the
    // one holding it, found by the table's own key like the rest.
    static const std::string rowsInRange =
        std::string("first_id BETWEEN coalesce(") + rowOfMessage + ", ?1) AND ?2 AND owner = ?3";
    static const std::string whole = std::string("DELETE FROM sent_send WHERE ") + rowsInRange + " AND last_id <= ?2";
    static const std::string cut = std::string("UPDATE sent_send SET first_kept = max(first_kept, ?2 + 1) WHERE ") +
                                   rowsInRange + " AND last_id > ?2";
    for (const std::string* sql : {&whole, &cut})
        database.prepared(*sql).bind(1, range.first).bind(2, range.last).bind(3, owner).run();
    // What the cut row still holds of the messages before its first kept
    // one leaves it, as a row taken whole leaves the file.
    static const std::string cutRows =
        std::string("SELECT first_id, first_kept FROM sent_send WHERE ") + rowsInRange + " AND last_id > ?2";
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    {
        SqliteStatement found(database, cutRows);
        found.bind(1, range.first).bind(2, range.last).bind(3, owner);
        while (found.step()) rows.emplace_back(found.integer(0), found.integer(1));
    }
    for (const auto& [firstId, firstKept] : rows)
        emptyEntries(database, firstId, [firstKept = firstKept](std::int64_t id) { return id < firstKept; });
    database.prepared("DELETE FROM sent_change WHERE tav_id BETWEEN ?1 AND ?2 AND owner = ?3")
        .bind(1, range.first)
        .bind(2, range.last)
        .bind(3, owner)
        .run();
}

void writeSentState(SqliteDatabase& database, const std::string& owner, std::int64_t tavId, SmsStatus state,
                    TimePoint at) {
    database
        .prepared(
            "INSERT INTO sent_change (tav_id, owner, final_state, state_set_at_ms) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (tav_id) DO UPDATE SET final_state = excluded.final_state, "
            "state_set_at_ms = excluded.state_set_at_ms")
        .bind(1, tavId)
        .bind(2, owner)
        .bind(3, literalName(state))
        .bind(4, millisOf(at))
        .run();
}

void deleteSentMessage(SqliteDatabase& database, const std::string& owner, std::int64_t tavId) {
    database
        .prepared(
            "INSERT INTO sent_change (tav_id, owner, deleted) VALUES (?1, ?2, 1) "
            "ON CONFLICT (tav_id) DO UPDATE SET deleted = 1")
        .bind(1, tavId)
        .bind(2, owner)
        .run();
    // The mark alone would leave the message's recipient and text readable
    // in its row: its entry is emptied as well (the mark stays, so that its
    // identifier is never given again).
    std::optional<std::int64_t> firstId;
    {
        SqliteStatement row(database, std::string("SELECT first_id FROM sent_send WHERE first_id = ") + rowOfMessage +
                                          " AND last_id >= ?1 AND owner = ?2");
        row.bind(1, tavId).bind(2, owner);
        if (row.step()) firstId = row.integer(0);
    }
    if (firstId) emptyEntries(database, *firstId, [tavId](std::int64_t id) { return id == tavId; });
}

void clearSent(SqliteDatabase& database, const std::string& owner, std::int64_t lastGiven) {
    database.prepared("DELETE FROM sent_send WHERE owner = ?").bind(1, owner).run();
    database.prepared("DELETE FROM sent_change WHERE owner = ?").bind(1, owner).run();
    // When the owner's messages were the file's newest, the last identifier
    // given stays as a deleted message of theirs (one an owner at most), so
    // that a restart hands out none of them again.
    database
        .prepared(
            "INSERT OR IGNORE INTO sent_change (tav_id, owner, deleted) SELECT ?1, ?2, 1 "
            "WHERE ?1 > coalesce((SELECT last_id FROM sent_send ORDER BY first_id DESC LIMIT 1), 0)")
        .bind(1, lastGiven)
        .bind(2, owner)
        .run();
}

std::vector<SentMessage> readSent(SqliteDatabase& database, const std::string& sql) {
    std::vector<SentMessage> messages;
    SqliteStatement sent(database, sql);
    while (sent.step()) {
        SentMessage message;
        message.tavId = sent.integer(0);
        message.owner = sent.text(1);
        message.recipient = sent.text(2);
        message.text = sent.text(3);
        message.parts = static_cast<std::int32_t>(sent.integer(4));
        message.sendAt = timeOf(sent.integer(5));
        message.finalState = stateNamed(sent.text(6));
        message.yourId = sent.optionalInteger(7);
        if (const auto setAt = sent.optionalInteger(8)) message.stateSetAt = timeOf(*setAt);
        messages.push_back(std::move(message));
    }
    return messages;
}

namespace {

// What the operator changed of one message, as sent_change holds it.
struct SentChange {
    std::optional<std::string> state;
    std::optional<std::int64_t> setAt;
    bool deleted = false;
};

std::map<std::int64_t, SentChange> loadChanges(SqliteDatabase& database) {
    std::map<std::int64_t, SentChange> changes;
    SqliteStatement rows(database, "SELECT tav_id, final_state, state_set_at_ms, deleted FROM sent_change");
    while (rows.step())
        changes[rows.integer(0)] = {rows.optionalText(1), rows.optionalInteger(2), rows.integer(3) != 0};
    return changes;
}

// One slot of a packed message, by its place in the message's array.
void readSlot(SentMessage& message, std::int64_t slot, const SqliteStatement& row, int column) {
    switch (slot) {
        case 0:
            message.recipient = row.text(column);
            break;
        case 1:
            if (const auto parts = row.optionalInteger(column)) message.parts = static_cast<std::int32_t>(*parts);
            break;
        case 2:
            if (const auto state = row.optionalText(column)) message.finalState = stateNamed(*state);
            break;
        case 3:
            message.yourId = row.optionalInteger(column);
            break;
        case 4:
            if (auto text = row.optionalText(column)) message.text = std::move(*text);
            break;
        default:
            break;
    }
}

}  // namespace

std::vector<SentMessage> loadSent(SqliteDatabase& database) {
    const std::map<std::int64_t, SentChange> changes = loadChanges(database);
    SqliteStatement rows(database,
                         "SELECT first_id, first_kept, owner, send_at_ms, text, parts, final_state, messages "
                         "FROM sent_send ORDER BY first_id");
    // json_tree walks a row's array in its order: each message's node (an
    // array keyed by its place in the row), then its slots (keyed by theirs).
    SqliteStatement nodes(database, "SELECT key, type = 'array', atom FROM json_tree(?) WHERE key IS NOT NULL");
    std::vector<SentMessage> messages;
    // The messages the operator changed, by their place in `messages`.
    std::vector<std::pair<std::size_t, const SentChange*>> changed;
    SentMessage head;
    while (rows.step()) {
        const std::int64_t first = rows.integer(0), firstKept = rows.integer(1);
        head.owner = rows.text(2);
        head.sendAt = timeOf(rows.integer(3));
        head.text = rows.text(4);
        head.parts = static_cast<std::int32_t>(rows.integer(5));
        head.finalState = stateNamed(rows.text(6));
        nodes.reset();
        nodes.bind(1, rows.text(7));
        bool filling = false;
        while (nodes.step()) {
            const std::int64_t key = nodes.integer(0);
            if (nodes.integer(1) == 0) {
                if (filling) readSlot(messages.back(), key, nodes, 2);
                continue;
            }
            const std::int64_t id = first + key;
            const auto change = changes.find(id);
            filling = id >= firstKept && (change == changes.end() || !change->second.deleted);
            if (!filling) continue;
            if (change != changes.end()) changed.emplace_back(messages.size(), &change->second);
            messages.push_back(head);
            messages.back().tavId = id;
        }
    }
    // The operator's state stands above the one the message was sent with,
    // read after the message's slots.
    for (const auto& [at, change] : changed) {
        if (change->state) messages[at].finalState = stateNamed(*change->state);
        if (change->setAt) messages[at].stateSetAt = timeOf(*change->setAt);
    }
    return messages;
}

std::int64_t nextSentId(SqliteDatabase& database) {
    SqliteStatement last(database,
                         "SELECT max(coalesce((SELECT last_id FROM sent_send ORDER BY first_id DESC LIMIT 1), 0), "
                         "coalesce((SELECT max(tav_id) FROM sent_change), 0))");
    return last.step() ? std::max(firstTavId, last.integer(0) + 1) : firstTavId;
}

}  // namespace tavrik::sandbox
