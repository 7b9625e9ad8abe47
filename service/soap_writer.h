// Builds the request document of one call from the operation's metadata and
// the argument values, as UTF-8 text.
#pragma once

#include <span>
#include <string>

#include "interface_registry.h"

namespace tavrik {

// The request: an XML declaration with the version only, then the SOAP 1.1
// envelope with its Body holding the operation element in `operationNamespace`
// (declared as the default namespace) and one element per parameter.
std::string buildRequest(const OperationInfo& operation, const std::string& operationNamespace,
                         std::span<const ValueRef> arguments);

}  // namespace tavrik
