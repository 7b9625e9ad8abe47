/*
 * Writes a JSON literal in one pass over the bytes: valid multi-byte sequences are copied whole,
 * and the rest is judged byte by byte.
 */
#include "util/json_string.h"

#include "util/xml_chars.h"

#include <cstdio>

namespace tavrik::sandbox {

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, at);
            if (length == 0) {
                // Only this one byte is replaced; the next is judged afresh.
                out += "\\ufffd";
            } else {
                out.append(text.substr(at, length));
                // The loop's own step adds the last one, so a three-byte sequence moves on by two
                // here.
                at += length - 1;
            }
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

}  // namespace tavrik::sandbox
