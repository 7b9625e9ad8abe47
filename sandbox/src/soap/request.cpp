#include "soap/request.h"

#include "soap/attribute_flood.h"
#include "soap/fault.h"
#include "soap/namespaces.h"
#include "soap/request_values.h"

#include <stdexcept>

namespace tavrik::sandbox {
namespace {

bool mustUnderstand(xmlNodePtr entry) {
    xmlChar* value = xmlGetNsProp(entry, BAD_CAST "mustUnderstand", BAD_CAST soap11EnvelopeNs);
    if (!value) return false;
    const std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text == "1" || text == "true";
}

}  // namespace

SoapRequest readSoapRequest(std::string_view body, const std::string& serviceNs) {
    SoapRequest request;
    if (hasElementWithMoreAttributesThan(body, maxAttributesPerElement))
        throw SoapFault("Client", "An element of the request carries more than " +
                                      std::to_string(maxAttributesPerElement) + " attributes.");
    try {
        request.document = XmlDocument::parse(body);
    } catch (const std::runtime_error& error) {
        throw SoapFault("Client", std::string("The request is not a well-formed XML document: ") + error.what());
    }
    const xmlNodePtr envelope = request.document.root();
    if (!envelope || !hasLocalName(envelope, "Envelope"))
        throw SoapFault("Client", "The request is not a SOAP envelope.");
    if (!inNamespace(envelope, soap11EnvelopeNs))
        throw SoapFault("VersionMismatch", "The envelope is not in the SOAP 1.1 envelope namespace.");

    xmlNodePtr bodyElement = nullptr;
    for (xmlNodePtr child = firstElement(envelope); child; child = nextElement(child)) {
        if (!inNamespace(child, soap11EnvelopeNs)) continue;
        if (hasLocalName(child, "Header")) {
            for (xmlNodePtr entry = firstElement(child); entry; entry = nextElement(entry)) {
                if (mustUnderstand(entry))
                    throw SoapFault("MustUnderstand", "The header entry '" + localName(entry) + "' is not understood.");
            }
        } else if (hasLocalName(child, "Body")) {
            if (bodyElement) throw SoapFault("Client", "The envelope has two Body elements.");
            bodyElement = child;
        }
    }
    if (!bodyElement) throw SoapFault("Client", "The envelope has no Body.");

    request.operation = firstElement(bodyElement);
    if (!request.operation) throw SoapFault("Client", "The Body holds no operation element.");
    request.operationName = localName(request.operation);
    if (!inNamespace(request.operation, serviceNs.c_str()))
        throw SoapFault("Client", "Unknown operation '" + request.operationName + "' in namespace '" +
                                      namespaceOf(request.operation) + "'; the service namespace is '" + serviceNs +
                                      "'.");
    return request;
}

}  // namespace tavrik::sandbox
