#pragma once
// How many SMS parts a text takes, which is what a send is charged by.
#include <cstddef>
#include <string_view>

namespace tavrik::sandbox {

// A text of ASCII characters only travels in the 7-bit alphabet: 160
// characters in one part, 153 per part when longer. Any other text travels
// as UCS-2: 70 UTF-16 units in one part, 67 per part when longer. An empty
// text takes no part.
std::size_t messageParts(std::string_view utf8);

}  // namespace tavrik::sandbox
