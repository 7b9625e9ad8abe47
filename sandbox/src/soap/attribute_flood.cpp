#include "soap/attribute_flood.h"

namespace tavrik::sandbox {
namespace {

// The position just after the first occurrence of end at or after from, or
// the end of the document.
std::size_t after(std::string_view document, std::size_t from, std::string_view end) {
    const auto at = document.find(end, from);
    return at == std::string_view::npos ? document.size() : at + end.size();
}

}  // namespace

bool hasElementWithMoreAttributesThan(std::string_view document, std::size_t limit) {
    std::size_t at = 0;
    while ((at = document.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = document.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            at = after(document, at + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            at = after(document, at + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            at = after(document, at + 2, "?>");
        } else if (rest.substr(0, 2) == "</" || rest.substr(0, 2) == "<!") {
            at = after(document, at + 2, ">");
        } else {
            // A start tag: each attribute has one '=' outside its quoted value.
            std::size_t attributes = 0;
            char quote = 0;
            for (++at; at < document.size(); ++at) {
                const char c = document[at];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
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
