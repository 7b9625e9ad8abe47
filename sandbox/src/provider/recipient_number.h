#pragma once
// The rule for a plausible mobile recipient number.
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::sandbox {

// A mobile number is 9 followed by nine digits, written with one of the
// prefixes 0, 98, +98 or 0098, or with none. Gives the ten-digit national
// form (9XXXXXXXXX), or no value when the text is not such a number.
std::optional<std::string> normalizeMobileNumber(std::string_view text);

}  // namespace tavrik::sandbox
