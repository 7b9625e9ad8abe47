/*
 * Looks up a request element's children by name and turns their text into typed values. The
 * readers all rest on child(), directly or through text(), record() or strings(), and a value that
 * does not parse becomes a SoapFault with the code Client that names the element concerned. Values
 * are copied out, while a RequestElement itself only points into the request tree and must not
 * outlive it.
 */
#include "soap/request_values.h"

#include "soap/fault.h"
#include "time/date_time_text.h"
#include "util/text.h"

#include <stdexcept>

namespace tavrik::sandbox {
namespace {

std::int64_t toLong(const std::string& text, const char* name) {
    const auto value = parseInt64(text);
    if (!value) throw SoapFault("Client", "'" + text + "' in " + name + " is not a valid 64-bit integer.");
    return *value;
}

}  // namespace

const RequestNode* RequestElement::child(std::string_view name) const {
    for (const RequestNode* node = element_->firstChild; node; node = node->next) {
        if (node->name == name && node->ns == ns_) return node;
    }
    return nullptr;
}

// Only the first match counts: if it is nil, a later child of the same name is not tried.
std::optional<RequestElement> RequestElement::record(const char* name) const {
    const RequestNode* node = child(name);
    if (!node || node->nil) return std::nullopt;
    return RequestElement(node, ns_);
}

// An element that is present but empty gives an empty string, not an absent value.
std::optional<std::string> RequestElement::text(const char* name) const {
    const RequestNode* node = child(name);
    if (!node || node->nil) return std::nullopt;
    return std::string(node->text);
}

// A nil mark is not looked at here, so a nil list without children gives an empty vector rather
// than no value.
std::optional<std::vector<std::string>> RequestElement::strings(const char* name) const {
    const RequestNode* node = child(name);
    if (!node) return std::nullopt;
    std::vector<std::string> items;
    for (const RequestNode* item = node->firstChild; item; item = item->next) items.emplace_back(item->text);
    return items;
}

std::optional<std::vector<std::int64_t>> RequestElement::longs(const char* name) const {
    auto texts = strings(name);
    if (!texts) return std::nullopt;
    std::vector<std::int64_t> values;
    for (const auto& text : *texts) values.push_back(toLong(text, name));
    return values;
}

std::int64_t RequestElement::requiredLong(const char* name) const {
    const auto value = text(name);
    if (!value) throw SoapFault("Client", std::string("The request lacks ") + name + ".");
    return toLong(*value, name);
}

std::optional<TimePoint> RequestElement::dateTime(const char* name) const {
    const auto value = text(name);
    if (!value) return std::nullopt;
    try {
        // Blanks around the value are dropped first; only an invalid_argument is turned into a
        // fault here.
        return parseDateTime(trimBlanks(*value));
    } catch (const std::invalid_argument& error) {
        throw SoapFault("Client", std::string(name) + ": " + error.what());
    }
}

Credentials RequestElement::credentials() const {
    Credentials credentials;
    if (!child("security")) {
        // A login in the wrong namespace is a mistake in the request, not a
        // wrong password: say where it is and where it belongs.
        for (const RequestNode* node = element_->firstChild; node; node = node->next) {
            if (node->name != "security") continue;
            const std::string ns(node->ns);
            throw SoapFault("Client", "The security element is in " +
                                          (ns.empty() ? std::string("no namespace") : "the namespace '" + ns + "'") +
                                          "; it belongs in the service namespace '" + std::string(ns_) + "'.");
        }
    }
    // A nil security element passes the check above, since child() finds it, and leaves both
    // credentials unset, as a request without any login does.
    if (const auto security = record("security")) {
        credentials.username = security->text("Username");
        credentials.password = security->text("Password");
    }
    return credentials;
}

std::optional<std::string> RequestElement::username() const {
    const auto security = record("security");
    return security ? security->text("Username") : std::nullopt;
}

}  // namespace tavrik::sandbox
