#pragma once
// The characters an XML 1.0 document can carry: valid UTF-8 whose code
// points are in the Char production (tab, line feed, carriage return,
// U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF). A text outside
// it cannot be written into a SOAP answer without making the answer
// malformed, so the sandbox refuses it on the way in and holds it back on
// the way out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::sandbox {

// Why the text cannot travel in XML (the first offending byte's offset and
// what is wrong there), or no value when it can.
std::optional<std::string> xmlTextProblem(std::string_view text);

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when
// the bytes there are not one (overlong forms and surrogates included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// Whether a code point is in the Char production.
bool isXmlChar(std::uint32_t code);

// The length of the valid UTF-8 sequence of one XML character that starts
// at `at`, or 0.
std::size_t xmlCharLength(std::string_view text, std::size_t at);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void appendUtf8(std::string& out, std::uint32_t code);

inline bool xmlCarriable(std::string_view text) { return !xmlTextProblem(text); }

// The text with every byte sequence XML cannot carry replaced by U+FFFD,
// for texts of the sandbox's own making that quote outside input (a fault
// string naming a SOAPAction header, say).
std::string xmlCarriableCopy(std::string_view text);

}  // namespace tavrik::sandbox
