/*
 * Counts the text in characters or UTF-16 units and rounds up to whole parts: 161 ASCII characters
 * give (161 + 152) / 153 = 2.
 */
#include "message_parts.h"

#include <algorithm>

#include "utf8_text.h"

std::size_t smsParts(std::string_view utf8) {
    const bool onlyAscii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::size_t units = onlyAscii ? utf8.size() : utf16Length(utf8);
    const std::size_t whole = onlyAscii ? 160 : 70, joined = onlyAscii ? 153 : 67;
    if (units <= whole) return units == 0 ? 0 : 1;
    return (units + joined - 1) / joined;
}
