/*
 * Grows a text in place: appendLine decides where breaks go from how the text ends so far, and
 * appendList closes each item by adding an empty line through it.
 */
#include "output_lines.h"

void appendLine(std::string& text, std::string_view line, std::string_view lineBreak) {
    const bool endsInBreak =
        text.size() >= lineBreak.size() && std::string_view(text).substr(text.size() - lineBreak.size()) == lineBreak;
    if (text.empty() || endsInBreak) {
        text += line;
        text += lineBreak;
    } else {
        text += lineBreak;
        text += line;
        if (line.empty()) text += lineBreak;
    }
}

void appendList(std::string& text, const std::vector<std::string>& items, std::string_view lineBreak) {
    std::size_t length = text.size();
    // Two breaks are the most an item can gain; an empty item at the start or after a break gains
    // one.
    for (const std::string& item : items) length += item.size() + 2 * lineBreak.size();
    text.reserve(length);
    for (const std::string& item : items) {
        text += item;
        appendLine(text, {}, lineBreak);
    }
}
