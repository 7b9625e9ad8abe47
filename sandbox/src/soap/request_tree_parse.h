#pragma once
// Parses a request into a tree of the sandbox's own by libxml2's parser,
// its options and its faults, without the tree libxml2 would build.
#include "soap/request_tree.h"

#include <string_view>

namespace tavrik::sandbox {

// Throws std::runtime_error with the parser's reason and line, as
// XmlDocument::parse does, for a document that is not well-formed or has a
// document type declaration.
void parseRequestTree(std::string_view bytes, RequestTree& tree);

}  // namespace tavrik::sandbox
