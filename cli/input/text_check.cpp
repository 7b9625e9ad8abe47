#include "text_check.h"

#include <cstdint>
#include <cstdio>

#include "cli_errors.h"

namespace {

// The length of the UTF-8 sequence that starts at `at` and its code point,
// or 0 when the bytes there are not well-formed UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t decodeOne(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool xmlCarries(char32_t code) {
    if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
    return code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

void checkSendableText(std::string_view text, std::string_view what) {
    std::size_t line = 1, column = 1;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = decodeOne(text, at, code);
        std::string fault;
        if (length == 0)
            fault = "a byte that is not UTF-8";
        else if (code == 0)
            fault = "a NUL character";
        else if (!xmlCarries(code)) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
            fault = std::string("the character ") + name + ", which a request cannot carry";
        }
        if (!fault.empty())
            throw LocalError(std::string(what) + ", line " + std::to_string(line) + ", column " +
                             std::to_string(column) + ": " + fault + "; nothing was sent");
        if (code == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        at += length;
    }
}
