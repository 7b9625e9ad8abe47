#include "soap/attribute_flood.h"

#include <cstring>

namespace tavrik::sandbox {
namespace {

// The position just after the first occurrence of end at or after from, or
// the end of the document.
std::size_t after(std::string_view document, std::size_t from, std::string_view end) {
    const auto at = document.find(end, from);
    return at == std::string_view::npos ? document.size() : at + end.size();
}

// The position of the first c at or after from, or the end of the document.
// Every request passes through here before it is parsed: the character
// search of the C library is much faster than a loop over the characters.
std::size_t next(std::string_view document, std::size_t from, char c) {
    if (from >= document.size()) return document.size();
    const void* found = std::memchr(document.data() + from, c, document.size() - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - document.data()) : document.size();
}

}  // namespace

bool hasElementWithMoreAttributesThan(std::string_view document, std::size_t limit) {
    for (std::size_t at = next(document, 0, '<'); at < document.size(); at = next(document, at, '<')) {
        const std::string_view rest = document.substr(at);
        const char second = rest.size() > 1 ? rest[1] : '\0';
        if (second == '!') {
            if (rest.substr(0, 4) == "<!--") {
                at = after(document, at + 4, "-->");
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                at = after(document, at + 9, "]]>");
            } else {
                at = after(document, at + 2, ">");
            }
        } else if (second == '?') {
            at = after(document, at + 2, "?>");
        } else if (second == '/') {
            at = after(document, at + 2, ">");
        } else {
            // A start tag: each attribute has one '=' outside its quoted value.
            std::size_t attributes = 0;
            for (++at; at < document.size(); ++at) {
                const char c = document[at];
                if (c == '"' || c == '\'') {
                    // Nothing inside a quoted value counts.
                    at = next(document, at + 1, c);
                } else if (c == '=') {
                    if (++attributes > limit) return true;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
        }
    }
    return false;
}

}  // namespace tavrik::sandbox
