#include "message_parts.h"

#include <algorithm>

#include <QString>

std::size_t smsParts(std::string_view utf8) {
    const bool onlyAscii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::size_t units =
        onlyAscii ? utf8.size() : std::size_t(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size());
    const std::size_t whole = onlyAscii ? 160 : 70, joined = onlyAscii ? 153 : 67;
    if (units <= whole) return units == 0 ? 0 : 1;
    return (units + joined - 1) / joined;
}
