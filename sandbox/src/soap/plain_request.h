#pragma once
// The shape nearly every client writes a request in, read without
// libxml2's parser: a document of that shape is well-formed and means the
// same to both readers, so it is read here in one pass over its bytes, and
// anything else (every fault included) is left to the parser.
//
// The shape: UTF-8 of at most 1 MiB without a byte order mark or a carriage
// return; at its start at most an XML declaration of version 1.0 (UTF-8 if
// it names an encoding); blanks around the one root element and nothing
// else; elements at most 64 deep, with ASCII names whose prefixes are all
// declared (none of them xml or xmlns); attribute values of printable ASCII
// without references; texts of XML characters with the five predefined
// entities and character references, and no CDATA section, comment or
// processing instruction anywhere.
#include "soap/request_tree.h"

#include <string_view>

namespace tavrik::sandbox {

// Reads a document of the shape into tree and says true; says false for
// any other, the tree then half-built.
bool readPlainRequest(std::string_view document, RequestTree& tree);

}  // namespace tavrik::sandbox
