// How many SMS parts a text takes, as --dry-run shows it: a text of ASCII
// characters fits 160 in one part and 153 a part beyond (the rest of each
// part carries the joining header); any other text travels as UCS-2, 70
// UTF-16 units in one part and 67 a part beyond.
#pragma once

#include <cstddef>
#include <string_view>

std::size_t smsParts(std::string_view utf8);
