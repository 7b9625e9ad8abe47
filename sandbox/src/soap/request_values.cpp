#include "soap/request_values.h"

#include "soap/fault.h"
#include "soap/namespaces.h"
#include "time/date_time_text.h"
#include "util/text.h"

#include <cstring>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

std::string take(xmlChar* text) {
    if (!text) return {};
    std::string value = reinterpret_cast<const char*>(text);
    xmlFree(text);
    return value;
}

std::int64_t toLong(const std::string& text, const char* name) {
    const auto value = parseInt64(text);
    if (!value) throw SoapFault("Client", "'" + text + "' in " + name + " is not a valid 64-bit integer.");
    return *value;
}

}  // namespace

std::string localName(xmlNodePtr element) { return reinterpret_cast<const char*>(element->name); }

std::string namespaceOf(xmlNodePtr element) {
    return element->ns && element->ns->href ? reinterpret_cast<const char*>(element->ns->href) : "";
}

bool hasLocalName(xmlNodePtr element, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(element->name), name) == 0;
}

bool inNamespace(xmlNodePtr element, const char* ns) {
    const char* href = element->ns && element->ns->href ? reinterpret_cast<const char*>(element->ns->href) : "";
    return std::strcmp(href, ns) == 0;
}

xmlNodePtr firstElement(xmlNodePtr parent) {
    xmlNodePtr node = parent->children;
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

xmlNodePtr nextElement(xmlNodePtr element) {
    xmlNodePtr node = element->next;
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

// Most elements hold one text, taken as it is; libxml2 gathers any other
// content (several texts, entity references, descendants).
std::string textOf(xmlNodePtr element) {
    const xmlNodePtr only = element->children;
    if (!only) return {};
    if (only->type == XML_TEXT_NODE && !only->next)
        return only->content ? reinterpret_cast<const char*>(only->content) : "";
    return take(xmlNodeGetContent(element));
}

bool isNil(xmlNodePtr element) {
    // Without attributes there is no mark: a document with a DTD, whose
    // defaults could add one, is refused before it is read.
    if (!element->properties) return false;
    const std::string value = take(xmlGetNsProp(element, BAD_CAST "nil", BAD_CAST xsiNs));
    return value == "true" || value == "1";
}

xmlNodePtr RequestElement::child(const char* name) const {
    for (xmlNodePtr node = firstElement(element_); node; node = nextElement(node)) {
        if (hasLocalName(node, name) && inNamespace(node, ns_)) return node;
    }
    return nullptr;
}

std::optional<RequestElement> RequestElement::record(const char* name) const {
    const xmlNodePtr node = child(name);
    if (!node || isNil(node)) return std::nullopt;
    return RequestElement(node, ns_);
}

std::optional<std::string> RequestElement::text(const char* name) const {
    const xmlNodePtr node = child(name);
    if (!node || isNil(node)) return std::nullopt;
    return textOf(node);
}

std::optional<std::vector<std::string>> RequestElement::strings(const char* name) const {
    const xmlNodePtr node = child(name);
    if (!node) return std::nullopt;
    std::vector<std::string> items;
    for (xmlNodePtr item = firstElement(node); item; item = nextElement(item)) items.push_back(textOf(item));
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
        for (xmlNodePtr node = firstElement(element_); node; node = nextElement(node)) {
            if (!hasLocalName(node, "security")) continue;
            const std::string ns = namespaceOf(node);
            throw SoapFault("Client", "The security element is in " +
                                          (ns.empty() ? std::string("no namespace") : "the namespace '" + ns + "'") +
                                          "; it belongs in the service namespace '" + ns_ + "'.");
        }
    }
    if (const auto security = record("security")) {
        credentials.username = security->text("Username");
        credentials.password = security->text("Password");
    }
    return credentials;
}

}  // namespace tavrik::sandbox
