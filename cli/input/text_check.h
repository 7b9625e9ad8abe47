// The characters a send may carry. A request is XML, so its texts must be
// UTF-8 and hold only characters XML 1.0 can carry: no NUL, no other control
// character but tab, line feed and carriage return, no U+FFFE or U+FFFF.
#pragma once

#include <string>
#include <string_view>

// Throws LocalError naming `what`, the line and the column (both from 1,
// the column in characters) of the first byte that breaks the rules.
void checkSendableText(std::string_view text, std::string_view what);

// The text without a UTF-8 byte-order mark at its start.
std::string_view withoutByteOrderMark(std::string_view text);
