#pragma once
// A request body sent compressed (gzip, deflate or br), inflated up to a
// bound, so that a few kilobytes that inflate to gigabytes cost no more
// than the bound.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::sandbox {

enum class InflateFailure { Broken, TooLarge };

struct Inflated {
    std::string data;
    std::optional<InflateFailure> failure;
};

// Whether the Content-Encoding value is one the server can undo; none and
// identity are.
bool knownContentCoding(std::string_view coding);

// The body as it was before the Content-Encoding (a known one) was applied.
Inflated inflateBody(std::string_view coding, std::string_view body, std::size_t limit);

}  // namespace tavrik::sandbox
