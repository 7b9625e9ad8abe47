/*
 * Finishes answers for output: text is made well-formed UTF-8 and closed with a line break, a JSON
 * document gets its line end, and list items are escaped to one line each.
 */
#include "output.h"

#include "utf8_text.h"

void printText(std::ostream& out, std::string_view text) {
    const std::string bytes = wellFormedUtf8(text);
    out << bytes;
    if (!bytes.empty() && bytes.back() != '\n') out << '\n';
}

void printDocument(std::ostream& out, const std::string& json) { out << json << '\n'; }

std::string itemLines(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        for (const char c : item) {
            // Without this, an item holding a backslash followed by n would read back as a line
            // break.
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
        out += '\n';
    }
    return out;
}
