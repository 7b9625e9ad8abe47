#include "soap/response.h"

#include "soap/namespaces.h"
#include "util/xml_chars.h"

#include <stdexcept>

namespace tavrik::sandbox {
namespace {

struct Envelope {
    XmlDocument document;
    xmlNodePtr body = nullptr;
};

Envelope newEnvelope() {
    Envelope envelope{XmlDocument(xmlNewDoc(BAD_CAST "1.0")), nullptr};
    if (!envelope.document.get()) throw std::runtime_error("out of memory");
    xmlNodePtr root = xmlNewDocNode(envelope.document.get(), nullptr, BAD_CAST "Envelope", nullptr);
    xmlDocSetRootElement(envelope.document.get(), root);
    xmlNsPtr soap = xmlNewNs(root, BAD_CAST soap11EnvelopeNs, BAD_CAST "s");
    xmlSetNs(root, soap);
    envelope.body = xmlNewChild(root, soap, BAD_CAST "Body", nullptr);
    return envelope;
}

}  // namespace

std::string serialize(const XmlDocument& document) {
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document.get(), &bytes, &size, "UTF-8");
    if (!bytes) throw std::runtime_error("cannot serialise the response");
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

SoapResponse::SoapResponse(const std::string& serviceNs, const std::string& operation) {
    Envelope envelope = newEnvelope();
    document_ = std::move(envelope.document);
    response_ = xmlNewChild(envelope.body, nullptr, BAD_CAST(operation + "Response").c_str(), nullptr);
    serviceNs_ = xmlNewNs(response_, BAD_CAST serviceNs.c_str(), nullptr);
    xmlSetNs(response_, serviceNs_);
}

xmlNodePtr SoapResponse::add(xmlNodePtr parent, const std::string& name, const std::string& text) const {
    if (const auto problem = xmlTextProblem(text)) throw UnwritableValue(name + ": " + *problem);
    return xmlNewTextChild(parent, serviceNs_, BAD_CAST name.c_str(), text.empty() ? nullptr : BAD_CAST text.c_str());
}

xmlNodePtr SoapResponse::addNil(xmlNodePtr parent, const std::string& name) const {
    xmlNodePtr node = add(parent, name);
    xmlNsPtr xsi = xmlSearchNsByHref(document_.get(), node, BAD_CAST xsiNs);
    if (!xsi) xsi = xmlNewNs(response_, BAD_CAST xsiNs, BAD_CAST "i");
    xmlNewNsProp(node, xsi, BAD_CAST "nil", BAD_CAST "true");
    return node;
}

std::string SoapResponse::toString() const { return serialize(document_); }

std::string faultEnvelope(const std::string& code, const std::string& message) {
    Envelope envelope = newEnvelope();
    xmlNsPtr soap = envelope.body->ns;
    xmlNodePtr fault = xmlNewChild(envelope.body, soap, BAD_CAST "Fault", nullptr);
    // faultcode and faultstring are unqualified, as SOAP 1.1 defines them.
    auto addUnqualified = [&](const char* name, const std::string& text) {
        xmlNodePtr node = xmlNewDocNode(envelope.document.get(), nullptr, BAD_CAST name, nullptr);
        xmlNodeAddContent(node, BAD_CAST xmlCarriableCopy(text).c_str());
        return xmlAddChild(fault, node);
    };
    addUnqualified("faultcode", "s:" + code);
    xmlNodeSetLang(addUnqualified("faultstring", message), BAD_CAST "en");
    return serialize(envelope.document);
}

}  // namespace tavrik::sandbox
