/*
 * Finds one entry's value in a bracketed annotation by a single scan from left to right over views
 * of the text; only the value found is copied.
 */
#include "metadata/annotation.h"

#include "text/characters.h"

namespace tavrik {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

}  // namespace

std::optional<std::string> annotationValue(std::string_view annotation, std::string_view key) {
    // The size is tested first because front() and back() need a non-empty view.
    if (annotation.size() <= 2 || annotation.front() != '[' || annotation.back() != ']') return std::nullopt;
    const std::string_view body = annotation.substr(1, annotation.size() - 2);
    std::size_t i = 0;
    auto skipSeparators = [&] {
        while (i < body.size() && (isBlank(body[i]) || body[i] == ',')) ++i;
    };
    auto skipBlanks = [&] {
        while (i < body.size() && isBlank(body[i])) ++i;
    };
    for (;;) {
        skipSeparators();
        if (i >= body.size()) return std::nullopt;
        const std::size_t keyStart = i;
        while (i < body.size() && isLetter(body[i])) ++i;
        const std::string_view entryKey = body.substr(keyStart, i - keyStart);
        skipBlanks();
        if (entryKey.empty() || i >= body.size() || body[i] != '=') return std::nullopt;
        ++i;
        skipBlanks();
        if (i >= body.size() || !isQuote(body[i])) return std::nullopt;
        const char quote = body[i++];
        // The value ends at the next quote of the same kind, so "it's" is read whole; a backslash
        // does not escape a quote.
        const std::size_t close = body.find(quote, i);
        if (close == std::string_view::npos) return std::nullopt;
        if (entryKey == key) return std::string(body.substr(i, close - i));
        // Past the closing quote; a separator before the next key is optional.
        i = close + 1;
    }
}

}  // namespace tavrik
