#pragma once
// Small text helpers shared by the readers of requests and files.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrik::sandbox {

// Removes characters at or below the space character at both ends.
std::string_view trimBlanks(std::string_view text);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// A decimal 64-bit signed integer with optional sign, after trimming blanks;
// no value when the text is not one or lies outside the 64-bit range.
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace tavrik::sandbox
