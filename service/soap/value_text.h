// The value rules shared by reading and writing: trimming, integers,
// booleans and enumeration literals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/characters.h"

namespace tavrik {

// An optional "+" or "-" and decimal digits up to the end, within [min, max].
// With `leadingSpaces`, space characters (and no other blank) may come first.
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max, bool leadingSpaces);

// "'%s' is not a valid integer value"
[[noreturn]] void throwInvalidInteger(std::string_view text);
// "Invalid property element: %s"
[[noreturn]] void throwInvalidProperty(std::string_view text);

// "true" or "1", "false" or "0", letter case disregarded.
std::optional<bool> parseBoolean(std::string_view text);

// The position of the literal whose name equals the text, ASCII letter case
// disregarded.
std::optional<std::size_t> matchLiteral(const std::vector<std::string>& literals, std::string_view text);

}  // namespace tavrik
