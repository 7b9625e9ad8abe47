// Lines of a text, for the trace and the input lists, and the prefix test
// of header names and URL schemes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of the text without their LF or CR LF; a last line without a
// break counts, an empty text has none, and the blank line that ends an
// HTTP head is one empty line.
std::vector<std::string_view> splitLines(std::string_view text);

// "1 recipient", "2 recipients": the count with the word for it.
std::string counted(std::size_t count, std::string_view one, std::string_view many);

// Whether the text starts with the prefix, ASCII letters in either case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
