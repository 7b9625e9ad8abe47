#include "wsdl/service_description.h"

#include "soap/value_text.h"
#include "tavrik/errors.h"
#include "text/characters.h"
#include "text/namespaces.h"

namespace tavrik {
namespace {

// An unprefixed attribute's value, verbatim; empty when it is missing. The
// value is read in place when it is one text node, as it almost always is.
std::string_view attributeText(const xmlNode* element, const char* name, std::string& scratch) {
    const xmlAttr* attr = element->properties;
    while (attr && (attr->ns || xml::text(attr->name) != name)) attr = attr->next;
    if (!attr || !attr->children) return {};
    if (!attr->children->next && attr->children->type == XML_TEXT_NODE) return xml::text(attr->children->content);
    scratch.clear();
    xml::attribute(element, name, nullptr, scratch);
    return scratch;
}

std::string attributeString(const xmlNode* element, const char* name) {
    std::string scratch;
    return std::string(attributeText(element, name, scratch));
}

// Binding extensions are told by local name and namespace; namespace names
// match in any ASCII letter case.
bool isElement(const xmlNode* node, std::string_view local, const char* ns) {
    return xml::localName(node) == local && equalsIgnoringAsciiCase(xml::namespaceOf(node), ns);
}

const xmlNode* firstChild(const xmlNode* parent, std::string_view local, const char* ns = nullptr) {
    for (const xmlNode* n = xml::firstElement(parent); n; n = xml::nextElement(n))
        if (ns ? isElement(n, local, ns) : xml::localName(n) == local) return n;
    return nullptr;
}

// The root element when it is a WSDL 1.1 definitions element.
const xmlNode* definitionsRoot(const xmlDoc& doc) {
    const xmlNode* root = xmlDocGetRootElement(&doc);
    return root && isElement(root, "definitions", xmlns::wsdl) ? root : nullptr;
}

struct QualifiedName {
    std::string_view prefix, local;
};

QualifiedName splitName(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// A prefix declared on the root element, or the target namespace for none.
std::string_view namespaceOfPrefix(std::string_view prefix, const xmlNode* root, std::string& scratch) {
    if (prefix.empty()) return attributeText(root, "targetNamespace", scratch);
    for (const xmlNs* ns = root->nsDef; ns; ns = ns->next)
        if (xml::text(ns->prefix) == prefix) return xml::text(ns->href);
    return {};
}

// Local names must be equal, letter case included; then equal prefixes
// match, and different ones match when they stand for the same namespace
// in the document searched. An empty name matches nothing.
bool namesMatch(std::string_view wanted, std::string_view given, const xmlNode* root) {
    if (wanted.empty() || given.empty()) return false;
    const QualifiedName a = splitName(wanted), b = splitName(given);
    if (a.local != b.local) return false;
    if (a.prefix == b.prefix) return true;
    std::string scratchA, scratchB;
    return equalsIgnoringAsciiCase(namespaceOfPrefix(a.prefix, root, scratchA),
                                   namespaceOfPrefix(b.prefix, root, scratchB));
}

bool nameMatches(const xmlNode* element, std::string_view wanted, const xmlNode* root) {
    std::string scratch;
    return namesMatch(wanted, attributeText(element, "name", scratch), root);
}

// Calls `visit` for every port of a matching service whose name matches,
// in document order, until it gives an element.
template <class Visit>
const xmlNode* findInPorts(const xmlNode* root, const std::string& serviceName, const std::string& portName,
                           Visit visit) {
    for (const xmlNode* service = xml::firstElement(root); service; service = xml::nextElement(service)) {
        if (xml::localName(service) != "service" || !nameMatches(service, serviceName, root)) continue;
        for (const xmlNode* port = xml::firstElement(service); port; port = xml::nextElement(port)) {
            if (xml::localName(port) != "port" || !nameMatches(port, portName, root)) continue;
            if (const xmlNode* found = visit(port)) return found;
        }
    }
    return nullptr;
}

}  // namespace

ServiceDescription::ServiceDescription(std::string location) : location_(std::move(location)) {}

xml::Doc ServiceDescription::parseFetched(const std::string& location) {
    const auto parse = [&](bool fresh) {
        const std::string bytes = loader_.fetch(location, fresh);
        if (bytes.empty()) throw Error("Empty document");
        return xml::parse(bytes);
    };
    try {
        return parse(false);
    } catch (const Error&) {
        // A kept copy that does not parse was damaged where it was kept:
        // dropped, and the document fetched anew.
        if (!loader_.lastFromCache()) throw;
    }
    loader_.drop(location);
    return parse(true);
}

void ServiceDescription::dropKeptCopy() { loader_.drop(location_); }

const xmlDoc& ServiceDescription::loaded() {
    if (!main_) {
        try {
            main_ = parseFetched(location_);
        } catch (const Error& failure) {
            throw Error("Unable to load WSDL File/Location: " + location_ + ".  Error [" + failure.what() + "]");
        }
    }
    return *main_;
}

template <class Search> const xmlNode* ServiceDescription::find(Search search) {
    const xmlNode* root = definitionsRoot(loaded());
    if (!root) throw Error("Interface not supported");
    if (const xmlNode* found = search(root)) return found;

    if (imports_.empty()) imports_ = enterImports();
    for (const Document& document : imports_) {
        if (!document.doc || document.doc == main_.get()) continue;
        if (const xmlNode* found = search(definitionsRoot(*document.doc))) return found;
    }
    return nullptr;
}

// Far more than any real description uses, few enough to end a hostile chain
// of imports quickly.
constexpr std::size_t kMaxImportedDocuments = 64;

// Follows the `import` children of every definitions document entered, the
// main description first, each relative to its own location. A document
// already entered is not fetched again; one that is not a WSDL definitions
// document is entered only as seen. Failures are raised as they are, and
// nothing entered before them is kept: the next search that needs the
// imports fetches them again, and so fails the same way.
std::vector<ServiceDescription::Document> ServiceDescription::enterImports() {
    std::vector<Document> imports;
    imports.push_back({std::string(trimControls(location_)), nullptr, main_.get()});
    for (size_t i = 0; i < imports.size(); ++i) {
        if (!imports[i].doc) continue;
        const std::string base = imports[i].location;
        const xmlNode* root = definitionsRoot(*imports[i].doc);
        for (const xmlNode* import = xml::firstElement(root); import; import = xml::nextElement(import)) {
            if (xml::localName(import) != "import") continue;
            const std::string location = attributeString(import, "location");
            // An import without a location names no document to fetch.
            if (location.empty()) continue;
            std::string resolved = resolveImportLocation(base, location);
            bool seen = false;
            for (const Document& document : imports) seen = seen || document.location == resolved;
            if (seen) continue;
            // A description whose relative import names a deeper folder each
            // time would otherwise be followed without end.
            if (imports.size() > kMaxImportedDocuments)
                throw Error("More than " + std::to_string(kMaxImportedDocuments) +
                            " imported documents; not following " + resolved);
            xml::Doc doc = parseFetched(resolved);
            const xmlDoc* definitions = definitionsRoot(*doc) ? doc.get() : nullptr;
            imports.push_back({std::move(resolved), std::move(doc), definitions});
        }
    }
    return imports;
}

std::string ServiceDescription::bindingOf(const std::string& serviceName, const std::string& portName) {
    const xmlNode* port = find([&](const xmlNode* root) {
        return findInPorts(root, serviceName, portName, [](const xmlNode* p) { return p; });
    });
    return port ? attributeString(port, "binding") : std::string();
}

std::string ServiceDescription::contractNamespace(const std::string& serviceName, const std::string& portName) {
    const xmlNode* root = definitionsRoot(loaded());
    if (!root) throw Error("Interface not supported");
    const std::string bindingName = bindingOf(serviceName, portName);
    const xmlNode* binding = bindingName.empty() ? nullptr : find([&](const xmlNode* r) -> const xmlNode* {
        for (const xmlNode* b = xml::firstElement(r); b; b = xml::nextElement(b))
            if (xml::localName(b) == "binding" && nameMatches(b, bindingName, r)) return b;
        return nullptr;
    });
    if (!binding) return attributeString(root, "targetNamespace");
    // The binding's type is a name of the binding's own document: its prefix
    // says which document declares the port type, by that one's namespace.
    const std::string type = attributeString(binding, "type");
    const QualifiedName wanted = splitName(type);
    std::string scratch;
    const std::string typeNamespace(namespaceOfPrefix(wanted.prefix, xmlDocGetRootElement(binding->doc), scratch));
    const xmlNode* portType = wanted.local.empty() ? nullptr : find([&](const xmlNode* r) -> const xmlNode* {
        std::string own;
        if (!equalsIgnoringAsciiCase(attributeText(r, "targetNamespace", own), typeNamespace)) return nullptr;
        for (const xmlNode* t = xml::firstElement(r); t; t = xml::nextElement(t))
            if (xml::localName(t) == "portType" && attributeText(t, "name", own) == wanted.local) return t;
        return nullptr;
    });
    return attributeString(portType ? xmlDocGetRootElement(portType->doc) : root, "targetNamespace");
}

const xmlNode* ServiceDescription::bindingOperation(const std::string& serviceName, const std::string& portName,
                                                    const std::string& operation) {
    const std::string binding = bindingOf(serviceName, portName);
    if (binding.empty()) return nullptr;
    return find([&](const xmlNode* root) -> const xmlNode* {
        for (const xmlNode* b = xml::firstElement(root); b; b = xml::nextElement(b)) {
            if (xml::localName(b) != "binding" || !nameMatches(b, binding, root)) continue;
            for (const xmlNode* op = xml::firstElement(b); op; op = xml::nextElement(op))
                if (xml::localName(op) == "operation" && nameMatches(op, operation, root)) return op;
        }
        return nullptr;
    });
}

std::string ServiceDescription::operationNamespace(const std::string& serviceName, const std::string& portName,
                                                   const std::string& operation, const std::string& serviceNamespace) {
    std::string ns;
    if (const xmlNode* op = bindingOperation(serviceName, portName, operation))
        if (const xmlNode* input = firstChild(op, "input"))
            if (const xmlNode* body = firstChild(input, "body", xmlns::wsdlSoap))
                ns = attributeString(body, "namespace");
    return ns.empty() ? serviceNamespace : ns;
}

Endpoint ServiceDescription::endpoint(const std::string& serviceName, const std::string& portName,
                                      const std::string& operation, const std::string& registeredAction) {
    std::string action;
    if (const xmlNode* op = bindingOperation(serviceName, portName, operation))
        if (const xmlNode* soapOperation = firstChild(op, "operation", xmlns::wsdlSoap))
            action = attributeString(soapOperation, "soapAction");
    if (action.empty()) action = registeredAction;

    // Only a SOAP 1.1 address counts: the contract is registered for SOAP 1.1.
    const xmlNode* address = find([&](const xmlNode* root) {
        return findInPorts(root, serviceName, portName,
                           [](const xmlNode* port) { return firstChild(port, "address", xmlns::wsdlSoap); });
    });
    const std::string location = address ? attributeString(address, "location") : std::string();
    if (location.empty())
        throw Error("Unable to retrieve the URL endpoint for Service/Port '" + serviceName + "'/'" + portName +
                    "' from WSDL '" + location_ + "'");
    return {requireHttpUrl(location), std::move(action)};
}

}  // namespace tavrik
