#include "error_text.h"

#include "utf8_text.h"

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The bytes of the longest run of whole characters from the start that takes
// at most kErrorMessageCap UTF-16 units, or npos when the whole text fits.
std::size_t cutAt(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character c = utf8CharacterAt(text, at);
        units += utf16Units(c.value);
        if (units > kErrorMessageCap) return at;
        at += c.bytes;
    }
    return std::string_view::npos;
}

}  // namespace

std::string boundedMessage(std::string_view message) {
    std::string text = wellFormedUtf8(message);
    const std::size_t cut = cutAt(text);
    if (cut == std::string_view::npos) return text;
    text.resize(cut);
    text += kEllipsis;
    return text;
}

std::string errorBoxText(std::string_view message) {
    std::string text = wellFormedUtf8(message);
    // A cut message ends in its ellipsis, with no period after it.
    if (cutAt(text) != std::string_view::npos) return boundedMessage(text);
    // The last byte of a character beyond ASCII is above the period too.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string unknownErrorMessage() { return "An unexpected error ended the action"; }
