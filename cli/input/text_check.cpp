#include "text_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli_errors.h"
#include "tavrik/errors.h"

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

void checkSendableText(std::string_view text, std::string_view what) {
    const std::optional<tavrik::UnsendableCharacter> found = tavrik::firstUnsendableCharacter(text);
    if (!found) return;
    // Everything before the offset is good UTF-8, so the column counts the
    // characters since the last line feed: the bytes that start one.
    const std::string_view before = text.substr(0, found->offset);
    const std::size_t lineStart = before.rfind('\n') + 1;  // 0 when there is none
    std::size_t column = 1;
    for (const char c : before.substr(lineStart))
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    std::string fault = found->reason;
    if (fault == "a control character" || fault == "a non-character") {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", unsigned(found->character));
        fault = std::string("the character ") + name + ", which a request cannot carry";
    }
    throw LocalError(std::string(what) + ", line " + std::to_string(line) + ", column " + std::to_string(column) +
                     ": " + fault + "; nothing was sent");
}
