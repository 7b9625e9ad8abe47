// Reading UTF-8 text character by character, for the lengths and cuts the
// texts need in UTF-16 units: SMS parts are counted in them, and the error
// box's bound is one. An ill-formed sequence (a stray or missing
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF)
// stands for one replacement character per byte, as the window's text widgets
// read such bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Character {
    char32_t value = 0;     // kReplacementCharacter for a byte of an ill-formed sequence
    std::size_t bytes = 0;  // how many bytes of the text it takes
};

// The character that starts at `at`, which must be before the text's end.
Utf8Character utf8CharacterAt(std::string_view text, std::size_t at);

// How many UTF-16 units the character takes: two beyond U+FFFF, else one.
inline std::size_t utf16Units(char32_t character) { return character > 0xFFFF ? 2 : 1; }

// The text's length in UTF-16 units.
std::size_t utf16Length(std::string_view text);

// The text with each byte of an ill-formed sequence replaced by U+FFFD.
std::string wellFormedUtf8(std::string_view text);
