// A document's text as the parser will decode it, for a scan of its markup
// before the parse.
#pragma once

#include <string>
#include <string_view>

namespace tavrik {

// The document's bytes themselves when the parser reads them as UTF-8 or in
// an encoding whose bytes below 0x80 are always ASCII characters; otherwise
// (UTF-16, UCS-4, EBCDIC, UTF-7, Shift_JIS and the like) their conversion to
// UTF-8, made in `converted`, by the encoding that the parser picks: the XML
// declaration's, else the one the first bytes show. A conversion that fails
// part way gives the text up to there, where the parser fails as well.
std::string_view documentText(std::string_view bytes, std::string& converted);

}  // namespace tavrik
