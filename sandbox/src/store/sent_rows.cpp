#include "store/sent_rows.h"

#include <string>

namespace tavrik::sandbox {
namespace {

constexpr int columns = 9;
constexpr std::size_t largestChunk = 64;

// The INSERT of each row count up to the largest chunk, written once: the
// text is the key of the kept statement.
const std::string& insertSql(std::size_t rows) {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all(largestChunk + 1);
        for (std::size_t count = 1; count <= largestChunk; ++count) {
            std::string& sql = all[count];
            sql =
                "INSERT INTO sent_message (tav_id, owner, recipient, text, parts, send_at_ms, final_state, "
                "your_id, state_set_at_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
            for (std::size_t i = 1; i < count; ++i) sql += ", (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        }
        return all;
    }();
    return texts[rows];
}

void bindRow(SqliteStatement& statement, int first, const SentMessage& message) {
    statement.bind(first, message.tavId)
        .bind(first + 1, message.owner)
        .bind(first + 2, message.recipient)
        .bind(first + 3, message.text)
        .bind(first + 4, std::int64_t{message.parts})
        .bind(first + 5, millisOf(message.sendAt))
        .bind(first + 6, literalName(message.finalState))
        .bind(first + 7, message.yourId)
        .bind(first + 8,
              message.stateSetAt ? std::optional<std::int64_t>(millisOf(*message.stateSetAt)) : std::nullopt);
}

}  // namespace

void insertSent(SqliteDatabase& database, const std::vector<const SentMessage*>& messages) {
    std::size_t at = 0;
    // Chunks of 64, then of the powers of two below it: at most seven
    // statements of different sizes are ever prepared.
    for (std::size_t chunk = largestChunk; chunk > 0; chunk /= 2) {
        while (messages.size() - at >= chunk) {
            SqliteStatement& insert = database.prepared(insertSql(chunk));
            for (std::size_t row = 0; row < chunk; ++row)
                bindRow(insert, static_cast<int>(row) * columns + 1, *messages[at + row]);
            insert.run();
            at += chunk;
        }
    }
}

}  // namespace tavrik::sandbox
