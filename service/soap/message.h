// One operation's messages without the transport: the request document the
// invoker posts, and the reading of a response body into result storage.
// Internal to the library: the invoker is built on these, and the library's
// tests and the benchmarks reach them through the internal include path.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "metadata/interface_registry.h"
#include "tavrik/detail/result_ref.h"
#include "tavrik/detail/value_ref.h"

namespace tavrik {

// Raises UnsendableValue when a string of the arguments (a string value, a
// date-time text) is not UTF-8 that XML 1.0 can carry: invalid UTF-8, a NUL
// or another character outside XML's Char production. The message names the
// parameter, the members and items leading to the value (model.Numbers[2])
// and the byte offset of the first bad character. The invoker calls it
// before anything is fetched or sent.
void checkArguments(const OperationInfo& operation, std::span<const ValueRef> arguments);

// The request, from arguments checkArguments accepts: an XML declaration with the version only, then the SOAP 1.1
// envelope with its Body holding the operation element in `operationNamespace`
// (declared as the default namespace) and one element per parameter.
std::string buildRequest(const OperationInfo& operation, const std::string& operationNamespace,
                         std::span<const ValueRef> arguments);
// The same, written into `request` in place of what it held, in the capacity it has.
void buildRequest(const OperationInfo& operation, const std::string& operationNamespace,
                  std::span<const ValueRef> arguments, std::string& request);

// Writes the call's result to the storage `result` refers to, or raises the
// error the response describes. Storage for another type than the registered
// result type raises an error before anything is read. A response without a
// response element leaves the storage at the zero value it holds.
void readResponse(const OperationInfo& operation, std::string_view body, const ResultRef& result);

}  // namespace tavrik
