#pragma once
// Writes the SOAP 1.1 response envelopes of the service: an
// <Operation>Response element in the service namespace holding the result.
#include "soap/xml_document.h"

#include <stdexcept>
#include <string>

namespace tavrik::sandbox {

// A value the answer cannot carry (a text outside XML's characters, kept
// in the store before such texts were refused, say): the answer is not sent.
class UnwritableValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SoapResponse {
public:
    SoapResponse(const std::string& serviceNs, const std::string& operation);

    // The <Operation>Response element; results and members go inside it.
    xmlNodePtr response() const { return response_; }

    // A child in the service namespace; the text is escaped as needed.
    // Throws UnwritableValue for a text XML cannot carry.
    xmlNodePtr add(xmlNodePtr parent, const std::string& name, const std::string& text = {}) const;
    xmlNodePtr addNil(xmlNodePtr parent, const std::string& name) const;

    std::string toString() const;

private:
    XmlDocument document_;
    xmlNsPtr serviceNs_ = nullptr;
    xmlNodePtr response_ = nullptr;
};

// A SOAP 1.1 fault envelope; code is the local part (Client, Server, ...).
// What the message quotes that XML cannot carry is replaced by U+FFFD.
std::string faultEnvelope(const std::string& code, const std::string& message);

// Serialises a document as UTF-8 with an XML declaration.
std::string serialize(const XmlDocument& document);

}  // namespace tavrik::sandbox
