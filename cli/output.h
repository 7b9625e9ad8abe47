// Writing an answer: the window's own text with LF line ends, a plain list
// one item a line, or one JSON document on one line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The text, then a line break unless it is empty or already ends in one. A
// byte that is not part of a well-formed UTF-8 character is written as U+FFFD.
void printText(std::ostream& out, std::string_view text);
void printDocument(std::ostream& out, const std::string& json);

// A plain list as tavrik prints it: each item on a line of its own with no
// blank line between (the window's lists put one after each item), so that
// a loop reading lines sees only items. A line break or backslash inside an
// item is written \n, \r or \\ (printf %b gives them back), so that no item
// spans two lines.
std::string itemLines(const std::vector<std::string>& items);
