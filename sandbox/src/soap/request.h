#pragma once
// Reads a SOAP 1.1 request envelope down to its operation element.
#include "soap/request_tree.h"

#include <string>
#include <string_view>

namespace tavrik::sandbox {

struct SoapRequest {
    RequestTreePtr tree;
    const RequestNode* operation = nullptr;  // the Body's first element, in the service namespace
    std::string operationName;
};

// Any prefixes are accepted. Throws SoapFault for a body that is not a
// SOAP 1.1 envelope, that has no operation element, whose operation element
// is not in the service namespace, or with a header entry that must be
// understood.
SoapRequest readSoapRequest(std::string_view body, const std::string& serviceNs);

}  // namespace tavrik::sandbox
