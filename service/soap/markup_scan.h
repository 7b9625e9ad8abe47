// A quick look at a document's markup before the parser sees it. libxml2
// compares each attribute of an element with every other one, and appends
// each to a list it walks from the start, so that one element with many
// attributes costs time that grows with their square, enough for a hostile
// answer to hold a call for minutes. It looks a namespace prefix up, for
// every element and prefixed attribute, by walking all the declarations in
// scope, so that declarations piled up through the nesting cost as much for
// every element inside. Such markup is refused here, in one pass over the
// text.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrik {

// More attributes than any answer carries, few enough for the parser's
// pairwise checks to stay a small part of its work.
inline constexpr std::size_t maxAttributesPerElement = 256;
// Namespace declarations in scope at one element, summed over its own and
// its ancestors', within the same bound.
inline constexpr std::size_t maxNamespacesInScope = 256;

struct MarkupScan {
    enum class Excess { None, Attributes, Namespaces };
    // The first limit gone beyond, and where the start tag that does so begins.
    Excess excess = Excess::None;
    std::size_t excessAt = std::string_view::npos;
};

// Scans markup in UTF-8, or in an encoding whose bytes below 0x80 are always
// the ASCII characters. It follows comments, CDATA sections, processing
// instructions, quoted values and the internal DTD subset as the parser
// does, counts the attributes of each start tag by their "=", and follows
// the nesting of elements to count the namespace declarations in scope.
MarkupScan scanMarkup(std::string_view text);

}  // namespace tavrik
