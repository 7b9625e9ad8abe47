#pragma once
// The little JSON the admin API speaks: text written with escaping, and flat
// request objects read into their members.
#include "util/json_string.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrik::sandbox {

// A member value of a flat request object.
using JsonValue = std::variant<std::nullptr_t, bool, std::int64_t, std::string>;

// Reads one JSON object whose members are strings, whole numbers, true,
// false or null (nothing nested). Throws std::invalid_argument saying what
// is wrong; a member given twice is refused.
std::map<std::string, JsonValue> readFlatJsonObject(std::string_view text);

}  // namespace tavrik::sandbox
