/*
 * Decodes and encodes UTF-8 and tells which characters XML can carry. decodeAt is the one decoder:
 * the length functions, the check and the repairing copy all go through it and so agree on what is
 * valid. xmlTextProblem stops at the first fault, while xmlCarriableCopy replaces what it finds
 * and goes on.
 */
#include "util/xml_chars.h"

#include <cstdint>
#include <cstdio>

namespace tavrik::sandbox {
namespace {

// One decoded character: its code point and length, or a length of 0 for a
// byte sequence that is not valid UTF-8 (overlong forms and surrogates
// included).
struct Decoded {
    std::uint32_t code = 0;
    std::size_t length = 0;
};

// `at` must lie inside the text, as the first byte is read without a check.
Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t lowest = 0;
    // The lead byte's top bits tell the length and its low bits start the code point; `lowest` is
    // the smallest code point that needs that length.
    if ((lead & 0xe0) == 0xc0) {
        length = 2, code = lead & 0x1fU, lowest = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, code = lead & 0x0fU, lowest = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, code = lead & 0x07U, lowest = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return {};
        // Each following byte adds six bits: for e2 82 ac the code goes from 0x2 to 0x82 to
        // 0x20ac.
        code = (code << 6) | (byte(i) & 0x3fU);
    }
    // An overlong form shows as a code too small for its length: c0 80 decodes to 0, below 0x80.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
    return {code, length};
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) { return decodeAt(text, at).length; }

bool isXmlChar(std::uint32_t code) {
    return code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff) ||
           (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
}

std::size_t xmlCharLength(std::string_view text, std::size_t at) {
    const Decoded decoded = decodeAt(text, at);
    return decoded.length != 0 && isXmlChar(decoded.code) ? decoded.length : 0;
}

// The reverse of decodeAt, with the same length bounds. The code is not checked: a surrogate would
// come out as bytes decodeAt refuses.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

namespace {

std::string codePointName(std::uint32_t code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return name;
}

}  // namespace

std::optional<std::string> xmlTextProblem(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decodeAt(text, at);
        if (decoded.length == 0) return "the text is not valid UTF-8 at byte " + std::to_string(at);
        if (!isXmlChar(decoded.code))
            return "the text holds " + codePointName(decoded.code) + " at byte " + std::to_string(at) +
                   ", which an XML answer cannot carry";
        // Moving on by whole sequences keeps `at` on the first byte of a character.
        at += decoded.length;
    }
    return std::nullopt;
}

std::string xmlCarriableCopy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decodeAt(text, at);
        if (decoded.length != 0 && isXmlChar(decoded.code)) {
            out.append(text.substr(at, decoded.length));
            at += decoded.length;
        } else {
            out += "\xef\xbf\xbd";
            // Undecodable input gives up a single byte, so that a good character right after it
            // survives: ff 41 becomes U+FFFD and "A". A valid character that XML forbids is
            // replaced as a whole.
            at += decoded.length == 0 ? 1 : decoded.length;
        }
    }
    return out;
}

}  // namespace tavrik::sandbox
