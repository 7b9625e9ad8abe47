// Reads a response body: the envelope, its header entries, a fault or the
// result element, and the result's value by the registered metadata.
// readResponse itself is declared with the request writer in soap/message.h.
#pragma once

#include <string_view>

#include "soap/message.h"

namespace tavrik {

// As readResponse, always from a tree of the whole document, into storage
// already checked for the operation's result type. readResponse reads array
// results while the document streams and falls back to this for anything out
// of the plain shape; the two must agree on every input.
void readResponseFromTree(const OperationInfo& operation, std::string_view body, void* result);

}  // namespace tavrik
