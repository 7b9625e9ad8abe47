// A quick look at a document's markup before the parser sees it. libxml2
// compares each attribute of an element with every other one, and appends
// each to a list it walks from the start, so that one element with many
// attributes costs time that grows with their square: 200,000 of them take
// over a minute. Such an element is refused here, in one pass over the text.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrik {

// More attributes than any answer carries, few enough for the parser's
// pairwise checks to stay a small part of its work.
inline constexpr std::size_t maxAttributesPerElement = 256;

struct MarkupScan {
    // Where the first start tag with more than maxAttributesPerElement
    // attributes begins; npos when there is none.
    std::size_t floodAt = std::string_view::npos;
    // Whether the text holds a document type declaration (or another "<!"
    // declaration that is neither a comment nor a CDATA section).
    bool declarations = false;
};

// Scans markup in UTF-8, or in an encoding whose bytes below 0x80 are always
// the ASCII characters. It follows comments, CDATA sections, processing
// instructions, quoted values and the internal DTD subset as the parser
// does, and counts the attributes of each start tag by their "=".
MarkupScan scanMarkup(std::string_view text);

}  // namespace tavrik
