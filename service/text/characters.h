// The character rules the rooms share: ASCII only, whatever the locale says,
// since they apply to protocol texts (header names, schemes, numbers, XML
// blanks) rather than to what a person wrote.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrik {

constexpr char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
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

}  // namespace tavrik
