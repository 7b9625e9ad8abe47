/*
 * Builds JSON text in one growing string and places the commas itself. Each key and value first
 * goes through beforeValue(), which decides from afterKey_ and the innermost entry of filled_
 * whether a comma is due; open() adds an entry and close() removes it. Callers must pair begin
 * with end and follow each key with one value.
 */
#include "json_writer.h"

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // Plain char may be signed: byte 0xC3 would then be negative, pass the test below 0x20 and
        // be escaped. As unsigned it is 195 and is copied, which keeps multi-byte UTF-8 whole.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

void JsonWriter::beforeValue() {
    // The comma, if one was due, already went before the key.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!filled_.empty()) {
        // For [1,2] the first value finds false and only sets the mark; the second finds true and
        // writes the comma. A top-level value has no entry here and gets none.
        if (filled_.back()) out_ += ',';
        filled_.back() = true;
    }
}

JsonWriter& JsonWriter::open(char bracket) {
    // Must run before the push, so that the comma and the mark belong to the enclosing level.
    beforeValue();
    out_ += bracket;
    filled_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    out_ += bracket;
    filled_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginObject() { return open('{'); }
JsonWriter& JsonWriter::endObject() { return close('}'); }
JsonWriter& JsonWriter::beginArray() { return open('['); }
JsonWriter& JsonWriter::endArray() { return close(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    appendEscaped(out_, name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
    beforeValue();
    appendEscaped(out_, value);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

namespace {
// Shared by all writers; a change affects only identifiers written after it.
bool identifiersAsStrings = false;
}  // namespace

void JsonWriter::setIdentifiersAsStrings(bool on) { identifiersAsStrings = on; }

JsonWriter& JsonWriter::identifier(std::int64_t value) {
    return identifiersAsStrings ? string(std::to_string(value)) : integer(value);
}
