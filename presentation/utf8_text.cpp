/*
 * Decodes UTF-8 one character at a time. utf8CharacterAt does the reading, and the two loops below
 * step on by the bytes it reports, to count UTF-16 units or to copy the text.
 */
#include "utf8_text.h"

#include "text/characters.h"

Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    const std::size_t length = tavrik::utf8SequenceLength(rest);
    // Taking one byte here keeps the callers' loops moving and yields one replacement per bad
    // byte.
    if (length == 0) return {kReplacementCharacter, 1};
    const auto lead = static_cast<unsigned char>(rest[0]);
    if (length == 1) return {lead, 1};
    // The lead byte of a longer sequence carries 7 - length bits of the
    // value, and each byte after it 6.
    char32_t value = lead & (0x7F >> length);
    // E2 82 AC: the lead leaves 2, then 0x82, then 0x20AC.
    for (std::size_t i = 1; i < length; ++i) value = value << 6 | (static_cast<unsigned char>(rest[i]) & 0x3F);
    return {value, length};
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character c = utf8CharacterAt(text, at);
        units += utf16Units(c.value);
        at += c.bytes;
    }
    return units;
}

std::string wellFormedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character c = utf8CharacterAt(text, at);
        // A U+FFFD that is really in the text takes three bytes and is copied below.
        if (c.value == kReplacementCharacter && c.bytes == 1)
            out += "\xEF\xBF\xBD";  // U+FFFD
        else
            out.append(text.substr(at, c.bytes));
        at += c.bytes;
    }
    return out;
}
