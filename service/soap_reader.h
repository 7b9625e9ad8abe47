// Reads a response body: the envelope, its header entries, a fault or the
// result element, and the result's value by the registered metadata.
#pragma once

#include <string_view>

#include "interface_registry.h"

namespace tavrik {

// Writes the call's result to the storage `result` points to (value_ref.h),
// or raises the error the response describes. A response without a response
// element leaves the storage at the zero value it holds.
void readResponse(const OperationInfo& operation, std::string_view body, void* result);

// As readResponse, always from a tree of the whole document. readResponse
// reads array results while the document streams and falls back to this
// for anything out of the plain shape; the two must agree on every input.
void readResponseFromTree(const OperationInfo& operation, std::string_view body, void* result);

}  // namespace tavrik
