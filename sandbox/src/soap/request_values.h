#pragma once
// Reading the values of a request: elements are matched by local name in the
// service namespace, whatever their prefix.
#include "provider/credentials.h"
#include "soap/request_tree.h"
#include "time/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrik::sandbox {

// Reads the children of one element of the request.
class RequestElement {
public:
    // The namespace is kept by reference: it outlives the request.
    RequestElement(const RequestNode* element, const std::string& ns) : element_(element), ns_(ns) {}

    const RequestNode* node() const { return element_; }
    // The first child with this local name in the service namespace.
    const RequestNode* child(std::string_view name) const;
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
    // The user name credentials() reads, without its check of where the
    // login stands.
    std::optional<std::string> username() const;

private:
    RequestElement(const RequestNode* element, std::string_view ns) : element_(element), ns_(ns) {}

    const RequestNode* element_;
    std::string_view ns_;
};

}  // namespace tavrik::sandbox
