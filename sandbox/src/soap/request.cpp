/*
 * Turns a request body into a tree and finds the operation element in it. The plain reader is
 * tried first and the parser takes what it leaves; from there on both ways share the same checks,
 * made from the outside in: envelope, header entries, Body, operation and its namespace. The first
 * check to fail throws, so a returned request has an operation, which points into the tree held
 * beside it and lasts no longer than that.
 */
#include "soap/request.h"

#include "soap/attribute_flood.h"
#include "soap/fault.h"
#include "soap/namespaces.h"
#include "soap/plain_request.h"
#include "soap/request_tree_parse.h"

#include <stdexcept>

namespace tavrik::sandbox {

SoapRequest readSoapRequest(std::string_view body, const std::string& serviceNs) {
    SoapRequest request;
    request.tree = borrowRequestTree();
    // A plain request is read at once; the plain reader takes no element
    // with more attributes than the parser is let see, so only the rest
    // needs the look before the parse.
    if (!readPlainRequest(body, *request.tree)) {
        if (hasElementWithMoreAttributesThan(body, maxAttributesPerElement))
            throw SoapFault("Client", "An element of the request carries more than " +
                                          std::to_string(maxAttributesPerElement) + " attributes.");
        try {
            parseRequestTree(body, *request.tree);
        } catch (const std::runtime_error& error) {
            throw SoapFault("Client", std::string("The request is not a well-formed XML document: ") + error.what());
        }
    }
    const RequestNode* envelope = request.tree->root();
    if (!envelope || envelope->name != "Envelope") throw SoapFault("Client", "The request is not a SOAP envelope.");
    // Checked after the name, so that an Envelope of another SOAP version is told of the version
    // and not that it is no envelope.
    if (envelope->ns != soap11EnvelopeNs)
        throw SoapFault("VersionMismatch", "The envelope is not in the SOAP 1.1 envelope namespace.");

    const RequestNode* bodyElement = nullptr;
    // Goes through all the children even once a Body is found, so that a second Body, or a Header
    // placed after it, is not missed.
    for (const RequestNode* child = envelope->firstChild; child; child = child->next) {
        if (child->ns != soap11EnvelopeNs) continue;
        if (child->name == "Header") {
            for (const RequestNode* entry = child->firstChild; entry; entry = entry->next) {
                // No header entry is understood here, so any that insists on it is refused.
                if (entry->mustUnderstand)
                    throw SoapFault("MustUnderstand",
                                    "The header entry '" + std::string(entry->name) + "' is not understood.");
            }
        } else if (child->name == "Body") {
            if (bodyElement) throw SoapFault("Client", "The envelope has two Body elements.");
            bodyElement = child;
        }
    }
    if (!bodyElement) throw SoapFault("Client", "The envelope has no Body.");

    // Only the first child counts; others beside it are not looked at.
    request.operation = bodyElement->firstChild;
    if (!request.operation) throw SoapFault("Client", "The Body holds no operation element.");
    request.operationName = request.operation->name;
    // Just the namespace is compared here; whether the name is a known operation is not checked.
    if (request.operation->ns != serviceNs)
        throw SoapFault("Client", "Unknown operation '" + request.operationName + "' in namespace '" +
                                      std::string(request.operation->ns) + "'; the service namespace is '" + serviceNs +
                                      "'.");
    return request;
}

}  // namespace tavrik::sandbox
