// The line rules of the window's output box, on plain text, so that the
// window and the command-line client lay out their texts alike. The window
// breaks lines with CR LF; the command-line client passes LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kLf = "\n";

// Add line S: with X the text, X is empty or ends in the line break gives
// X, S, break; otherwise X, break, S, and one more break when S is empty.
void appendLine(std::string& text, std::string_view line, std::string_view lineBreak);

// The list pattern: each item is appended to the text, then an empty line is
// added; every item thus ends up followed by a blank line. Linear in the
// length of the result.
void appendList(std::string& text, const std::vector<std::string>& items, std::string_view lineBreak);
