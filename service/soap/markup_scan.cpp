#include "soap/markup_scan.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tavrik {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The characters that matter inside a start tag, as a table for a fast loop.
constexpr auto inTag = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : std::string_view("\"'=<>")) table[c] = true;
    return table;
}();

// The position just past the first `end` from `from` on, or the text's end.
std::size_t skipPast(std::string_view text, std::string_view end, std::size_t from) {
    const std::size_t at = text.find(end, from);
    return at == npos ? text.size() : at + end.size();
}

// The position just past the quoted value whose opening quote is at `at`.
std::size_t skipQuoted(std::string_view text, std::size_t at) {
    const std::size_t close = text.find(text[at], at + 1);
    return close == npos ? text.size() : close + 1;
}

// From just after "<!" of a declaration, the position past its closing ">":
// quoted literals, and the comments and processing instructions of an
// internal subset in brackets, may hold any character.
std::size_t skipDeclaration(std::string_view text, std::size_t at) {
    int depth = 0;
    while ((at = text.find_first_of("\"'[]<>", at)) != npos) {
        switch (text[at]) {
            case '"':
            case '\'':
                at = skipQuoted(text, at);
                break;
            case '[':
                ++depth, ++at;
                break;
            case ']':
                --depth, ++at;
                break;
            case '<':
                if (text.substr(at).starts_with("<!--"))
                    at = skipPast(text, "-->", at + 4);
                else if (text.substr(at).starts_with("<?"))
                    at = skipPast(text, "?>", at + 2);
                else
                    ++at;
                break;
            default:  // '>'
                if (depth <= 0) return at + 1;
                ++at;
        }
    }
    return text.size();
}

// Whether the attribute whose "=" is at `at`, in the start tag from `tag`,
// is a namespace declaration: named xmlns, or xmlns: and a prefix.
bool declaresNamespace(std::string_view text, std::size_t tag, std::size_t at) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t end = at;
    while (end > tag && blank(text[end - 1])) --end;
    std::size_t begin = end;
    // Back over the name alone, which holds none of these: each character of
    // the tag is passed at most once this way.
    const auto ends = [&](char c) { return blank(c) || c == '"' || c == '\'' || c == '='; };
    while (begin > tag + 1 && !ends(text[begin - 1])) --begin;
    const std::string_view name = text.substr(begin, end - begin);
    return name == "xmlns" || name.starts_with("xmlns:");
}

}  // namespace

MarkupScan scanMarkup(std::string_view text) {
    MarkupScan scan;
    const auto exceed = [&](MarkupScan::Excess excess, std::size_t tag) {
        scan.excess = excess;
        scan.excessAt = tag;
        return scan;
    };
    // The namespace declarations of the open elements that make some.
    struct Scope {
        std::size_t depth, declared;
    };
    std::vector<Scope> scopes;
    std::size_t depth = 0, inScope = 0;
    for (std::size_t at = text.find('<'); at != npos && at + 1 < text.size(); at = text.find('<', at)) {
        const char next = text[at + 1];
        if (next == '/') {
            if (!scopes.empty() && scopes.back().depth == depth) {
                inScope -= scopes.back().declared;
                scopes.pop_back();
            }
            if (depth > 0) --depth;
            at += 2;
        } else if (next == '?') {
            at = skipPast(text, "?>", at + 2);
        } else if (next == '!') {
            const std::string_view rest = text.substr(at);
            if (rest.starts_with("<!--")) {
                at = skipPast(text, "-->", at + 4);
            } else if (rest.starts_with("<![CDATA[")) {
                at = skipPast(text, "]]>", at + 9);
            } else {
                at = skipDeclaration(text, at + 2);
            }
        } else {
            // A start tag: it ends at ">" outside quotes, or where a "<"
            // shows that it is broken and the parser stops.
            std::size_t attributes = 0, declared = 0;
            const std::size_t tag = at;
            bool open = true;
            for (++at; at < text.size(); ++at) {
                const char c = text[at];
                if (!inTag[static_cast<unsigned char>(c)]) continue;
                if (c == '"' || c == '\'') {
                    at = skipQuoted(text, at) - 1;
                } else if (c == '=') {
                    if (++attributes > maxAttributesPerElement) return exceed(MarkupScan::Excess::Attributes, tag);
                    if (declaresNamespace(text, tag, at) && inScope + ++declared > maxNamespacesInScope)
                        return exceed(MarkupScan::Excess::Namespaces, tag);
                } else {
                    if (c == '>') {
                        open = text[at - 1] != '/';
                        ++at;
                    }
                    break;
                }
            }
            if (open) {
                ++depth;
                if (declared > 0) {
                    scopes.push_back({depth, declared});
                    inScope += declared;
                }
            }
        }
    }
    return scan;
}

}  // namespace tavrik
