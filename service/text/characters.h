// The character rules the modules share: ASCII only, whatever the locale says,
// since they apply to protocol texts (header names, schemes, numbers, XML
// blanks) rather than to what a person wrote.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrik {

constexpr char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Most texts compared so come in the expected case: a character is folded
// only where the two differ.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

constexpr bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool isAsciiHexDigit(char c) noexcept {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A blank: space, tab, carriage return or line feed (XML and HTTP agree).
constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A control character or the space: every code up to and including 32.
constexpr bool isControlOrSpace(char c) noexcept { return static_cast<unsigned char>(c) <= ' '; }

constexpr std::string_view trimBlanks(std::string_view s) noexcept {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Without control characters and spaces at either end.
constexpr std::string_view trimControls(std::string_view s) noexcept {
    while (!s.empty() && isControlOrSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isControlOrSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Without the line feeds and carriage returns at its end.
constexpr std::string_view trimLineEnd(std::string_view s) noexcept {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0
// (overlong forms, surrogates and code points past U+10FFFF are not well formed).
constexpr std::size_t utf8SequenceLength(std::string_view s) noexcept {
    if (s.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    // The second byte's range rules out the overlong, surrogate and too-large forms.
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

}  // namespace tavrik
