#pragma once
// JSON string literals, written by the admin API and by the state file's
// packed messages alike.
#include <string>
#include <string_view>

namespace tavrik::sandbox {

// Appends `text` as a JSON string literal, quotes included; control
// characters, quotes, backslashes and '<' (so that no text can close a
// script) are escaped, and a byte that starts no UTF-8 sequence becomes
// U+FFFD, so that the output is valid JSON whatever bytes `text` holds.
void appendJsonString(std::string& out, std::string_view text);

std::string jsonString(std::string_view text);

}  // namespace tavrik::sandbox
