#include "provider/message_parts.h"

namespace tavrik::sandbox {
namespace {

std::size_t partsFor(std::size_t units, std::size_t single, std::size_t perPart) {
    if (units == 0) return 0;
    if (units <= single) return 1;
    return (units + perPart - 1) / perPart;
}

}  // namespace

std::size_t messageParts(std::string_view utf8) {
    bool ascii = true;
    std::size_t utf16Units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80) ascii = false;
        // Count lead bytes; a four-byte sequence is a surrogate pair in UTF-16.
        if ((byte & 0xC0) != 0x80) utf16Units += (byte >= 0xF0) ? 2 : 1;
    }
    return ascii ? partsFor(utf8.size(), 160, 153) : partsFor(utf16Units, 70, 67);
}

}  // namespace tavrik::sandbox
