// Annotations: short texts of key="value" entries in square brackets,
// registered with an operation's result, a parameter or a record member.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrik {

// The value of the first entry whose key equals `key` (case included), or
// nothing when the text carries no such well-formed entry. Reading stops at
// the first entry that is not well formed.
std::optional<std::string> annotationValue(std::string_view annotation, std::string_view key);

}  // namespace tavrik
