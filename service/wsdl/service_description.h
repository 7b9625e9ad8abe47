// The service description of description mode: the document fetched from the
// description location, the documents it imports, and the searches that give
// each call its operation namespace, SOAPAction and address. The description
// is kept from its first successful load, and its imports from the first
// time they all load, until this object goes; a load that fails keeps
// nothing, so the next call tries it again. Nothing resolved from the
// documents is kept, so every call searches afresh.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/url.h"
#include "soap/xml.h"
#include "wsdl/loader.h"

namespace tavrik {

// Where one call goes and what it carries.
struct Endpoint {
    Url address;             // checked and split; its text as the description gives it
    std::string soapAction;  // unquoted
};

class ServiceDescription {
public:
    // Nothing is fetched until the first search needs the document.
    explicit ServiceDescription(std::string location);

    const std::string& location() const noexcept { return location_; }
    // The credentials and proxy for the next load on.
    void useConnectionSettings(const HttpSettings& from) { loader_.useConnectionSettings(from); }
    void useFetchHook(std::function<void(const DescriptionFetch&)> hook, bool wireHooksToo) {
        loader_.useFetchHook(std::move(hook), wireHooksToo);
    }
    void useStore(DescriptionStore* store) { loader_.useStore(store); }
    void useConnection(std::shared_ptr<HttpConnection> connection) { loader_.useConnection(std::move(connection)); }
    // The kept copy of the description is dropped: a call built from it was
    // told the service is not where it says.
    void dropKeptCopy();

    // The namespace of the operation element: the `namespace` of the binding
    // operation's SOAP 1.1 input body, else `serviceNamespace`. Loads the
    // description when it is not loaded.
    std::string operationNamespace(const std::string& serviceName, const std::string& portName,
                                   const std::string& operation, const std::string& serviceNamespace);

    // The service namespace the description gives: the targetNamespace of
    // the definitions that declare the port type the port's binding is of,
    // which is where a contract's operations and types live when the
    // description is split over imported documents; the main description's
    // when no such port type is found. Empty when that document names none.
    // Loads the description (and, for the port type, its imports) when it is
    // not loaded.
    std::string contractNamespace(const std::string& serviceName, const std::string& portName);

    // The SOAPAction (the binding operation's, else `registeredAction`) and
    // the port's SOAP 1.1 address, which must be an http or https URL.
    Endpoint endpoint(const std::string& serviceName, const std::string& portName, const std::string& operation,
                      const std::string& registeredAction);

private:
    struct Document {
        std::string location;
        xml::Doc owned;               // empty for the main description, held in main_
        const xmlDoc* doc = nullptr;  // null for a document that is not a WSDL definitions
    };

    const xmlDoc& loaded();
    // The document fetched and parsed; a kept copy that does not parse is
    // dropped and the document fetched anew.
    xml::Doc parseFetched(const std::string& location);
    // The first element that `search` gives for the main description's root,
    // then for the imported documents' roots, fetched when none are kept.
    template <class Search> const xmlNode* find(Search search);
    std::vector<Document> enterImports();
    std::string bindingOf(const std::string& serviceName, const std::string& portName);
    const xmlNode* bindingOperation(const std::string& serviceName, const std::string& portName,
                                    const std::string& operation);

    std::string location_;  // as set
    DescriptionLoader loader_;
    xml::Doc main_;
    std::vector<Document> imports_;  // the main description first, once all loaded
};

}  // namespace tavrik
