// How much memory reading one document may take beside its body: the body
// itself and, at most, about twice its size and a fixed allowance more.
// A document whose tree would take more is refused rather than read.
#pragma once

#include <cstddef>

namespace tavrik {

// libxml2's tree of a document of `bodyBytes`, by the estimate the parse
// keeps of what each node costs; a result read from the tree then takes at
// most about as much as the body again.
constexpr std::size_t libxml2TreeBudget(std::size_t bodyBytes) {
    return bodyBytes + bodyBytes / 2 + (std::size_t(32) << 20);
}

// The plain reader's tree (its elements and attributes) of a document of
// `bodyBytes`; its buffers may hold twice that while they grow.
constexpr std::size_t plainTreeBudget(std::size_t bodyBytes) { return bodyBytes / 2 + (std::size_t(16) << 20); }

}  // namespace tavrik
