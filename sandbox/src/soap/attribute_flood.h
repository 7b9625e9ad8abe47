#pragma once
// A cheap look at a document before it is parsed: the XML parser checks an
// element's attributes against each other, which takes time that grows with
// the square of their number, so a flooded element is refused up front.
#include <cstddef>
#include <string_view>

namespace tavrik::sandbox {

// More attributes (namespace declarations included) than any request needs.
inline constexpr std::size_t maxAttributesPerElement = 256;

// True when some start tag holds more than limit attributes. Comments,
// CDATA sections, processing instructions and quoted values are passed
// over; the scan is linear and never allocates.
bool hasElementWithMoreAttributesThan(std::string_view document, std::size_t limit);

}  // namespace tavrik::sandbox
