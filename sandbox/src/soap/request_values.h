#pragma once
// Reading the values of a request: elements are matched by local name in the
// service namespace, whatever their prefix.
#include "provider/credentials.h"
#include "time/clock.h"

#include <libxml/tree.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrik::sandbox {

std::string localName(xmlNodePtr element);
std::string namespaceOf(xmlNodePtr element);
bool hasLocalName(xmlNodePtr element, const char* name);
bool inNamespace(xmlNodePtr element, const char* ns);
xmlNodePtr firstElement(xmlNodePtr parent);
xmlNodePtr nextElement(xmlNodePtr element);

// The text content of an element.
std::string textOf(xmlNodePtr element);
// xsi:nil with the value "true" or "1".
bool isNil(xmlNodePtr element);

// Reads the children of one element of the request.
class RequestElement {
public:
    // The namespace is kept by reference: it outlives the request.
    RequestElement(xmlNodePtr element, const std::string& ns) : element_(element), ns_(ns.c_str()) {}

    xmlNodePtr node() const { return element_; }
    // The first child with this local name in the service namespace.
    xmlNodePtr child(const char* name) const;
    // A child that is present and carries no nil mark.
    std::optional<RequestElement> record(const char* name) const;

    // Absent or nil: no value.
    std::optional<std::string> text(const char* name) const;
    // The items are every child element, whatever its name. Absent: no value.
    std::optional<std::vector<std::string>> strings(const char* name) const;
    // Throws SoapFault for an item that is not a 64-bit integer.
    std::optional<std::vector<std::int64_t>> longs(const char* name) const;
    // Throws SoapFault when absent, nil or not a 64-bit integer.
    std::int64_t requiredLong(const char* name) const;
    // Absent or nil: no value. Throws SoapFault for an invalid text.
    std::optional<TimePoint> dateTime(const char* name) const;

    Credentials credentials() const;  // the "security" child

private:
    RequestElement(xmlNodePtr element, const char* ns) : element_(element), ns_(ns) {}

    xmlNodePtr element_;
    const char* ns_;
};

}  // namespace tavrik::sandbox
