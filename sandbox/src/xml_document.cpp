/*
 * Parses bytes in memory with libxml2 and returns the tree as an XmlDocument. Text that is not
 * well formed ends in std::runtime_error with the parser's reason, and so does well-formed text
 * with a document type declaration.
 */
#include "xml_document.h"

#include <libxml/parser.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tavrik::sandbox {

XmlDocument XmlDocument::parse(std::string_view bytes) {
    // The parser's global tables must be set up once before threads use it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    // Freed on each way out, the throws included; the error read below belongs to this context, so
    // it must still be alive then.
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context) throw std::runtime_error("out of memory");
    // No XML_PARSE_NOENT (entities stay unexpanded), no DTDLOAD/DTDATTR.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    XmlDocument document(
        xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (!document.get()) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        // libxml2 ends its messages with a line break, which is cut off before the line number is
        // added.
        std::string reason = error && error->message ? error->message : "not a well-formed XML document";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        if (error) reason += " (line " + std::to_string(error->line) + ")";
        throw std::runtime_error(reason);
    }
    if (document.get()->intSubset || document.get()->extSubset)
        throw std::runtime_error("a document type declaration is not allowed in a SOAP message");
    return document;
}

}  // namespace tavrik::sandbox
