/*
 * Splits text into records in one pass over its characters, with a flag that tells whether the
 * current one lies inside quotes. Finished fields gather in a record, and finished records in the
 * result.
 */
#include "delimited_text.h"

#include "cli_errors.h"

std::vector<Record> readDelimited(std::string_view text, char delimiter) {
    std::vector<Record> records;
    Record record;
    std::string field;
    bool quoted = false, fieldStarted = false;
    auto endField = [&] {
        record.push_back(std::move(field));
        // A moved-from string has no specified content, so it is cleared before reuse.
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        const bool blank = record.size() == 1 && record.front().empty();
        if (!blank) records.push_back(std::move(record));
        record.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == delimiter) {
            endField();
        } else if (c == '\n') {
            if (!field.empty() && field.back() == '\r') field.pop_back();
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) throw LocalError("record " + std::to_string(records.size() + 1) + ": a quoted field is not closed");
    if (!field.empty() && field.back() == '\r') field.pop_back();
    // Handles a last record without a line break. "a," still gives two fields, the second empty,
    // while text ending in a line break adds nothing.
    if (fieldStarted || !field.empty() || !record.empty()) endRecord();
    return records;
}
