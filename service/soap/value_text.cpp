/*
 * Converts text to integers, booleans and enumeration positions, giving an empty optional for text
 * that does not fit; the parsers themselves never call the two throwing helpers.
 */
#include "soap/value_text.h"

#include "tavrik/errors.h"

namespace tavrik {

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max,
                                         bool leadingSpaces) {
    std::size_t i = 0;
    if (leadingSpaces)
        while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text, spaces alone or a lone sign end here, so at least one digit is required.
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the most negative value fits.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. Division truncates toward
        // zero: at -922337203685477580 a further 8 gives exactly INT64_MIN, while a 9 is refused.
        if (value < (INT64_MIN + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so 9223372036854775808 is refused without a minus
        // sign.
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

void throwInvalidInteger(std::string_view text) {
    throw Error("'" + std::string(text) + "' is not a valid integer value");
}

void throwInvalidProperty(std::string_view text) { throw Error("Invalid property element: " + std::string(text)); }

std::optional<bool> parseBoolean(std::string_view text) {
    if (text == "1" || equalsIgnoringAsciiCase(text, "true")) return true;
    if (text == "0" || equalsIgnoringAsciiCase(text, "false")) return false;
    return std::nullopt;
}

std::optional<std::size_t> matchLiteral(const std::vector<std::string>& literals, std::string_view text) {
    // With duplicate names the lowest position wins.
    for (std::size_t i = 0; i < literals.size(); ++i)
        if (equalsIgnoringAsciiCase(literals[i], text)) return i;
    return std::nullopt;
}

}  // namespace tavrik
