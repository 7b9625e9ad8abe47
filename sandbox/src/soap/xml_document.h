#pragma once
// An owned libxml2 document, parsed with network access, external entities
// and DTD loading off.
#include <libxml/tree.h>

#include <string_view>

namespace tavrik::sandbox {

class XmlDocument {
public:
    XmlDocument() = default;
    explicit XmlDocument(xmlDocPtr doc) noexcept : doc_(doc) {}
    ~XmlDocument() { reset(); }
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    XmlDocument(XmlDocument&& other) noexcept : doc_(other.doc_) { other.doc_ = nullptr; }
    XmlDocument& operator=(XmlDocument&& other) noexcept {
        if (this != &other) {
            reset();
            doc_ = other.doc_;
            other.doc_ = nullptr;
        }
        return *this;
    }

    xmlDocPtr get() const noexcept { return doc_; }
    xmlNodePtr root() const noexcept { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

    // Throws std::runtime_error with the parser's reason and line. A document
    // with a document type declaration is refused: SOAP messages carry none.
    static XmlDocument parse(std::string_view bytes);

private:
    void reset() noexcept {
        if (doc_) xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    xmlDocPtr doc_ = nullptr;
};

}  // namespace tavrik::sandbox
