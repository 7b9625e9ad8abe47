#include "soap/xml_document.h"

#include <libxml/parser.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tavrik::sandbox {
namespace {

using ContextHolder = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

// A reused context keeps every name it has seen in its dictionary; past
// this many it is replaced, so that clients sending ever new names cannot
// grow it without end.
constexpr int maxRememberedNames = 10000;

// One parser context per thread, reused: creating and freeing a context and
// its dictionary takes a lock that all threads share, which under load made
// them queue for it.
xmlParserCtxtPtr threadContext() {
    thread_local ContextHolder context(nullptr, &xmlFreeParserCtxt);
    if (context && xmlDictSize(context->dict) > maxRememberedNames) context.reset();
    if (!context) context.reset(xmlNewParserCtxt());
    return context.get();
}

}  // namespace

XmlDocument XmlDocument::parse(std::string_view bytes) {
    // The parser's global tables must be set up once before threads use it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    const xmlParserCtxtPtr context = threadContext();
    if (!context) throw std::runtime_error("out of memory");
    // No XML_PARSE_NOENT (entities stay unexpanded), no DTDLOAD/DTDATTR.
    // NODICT: the document owns its names instead of sharing the context's
    // dictionary, whose reference count is guarded by that same shared lock.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_NODICT;
    XmlDocument document(
        xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (!document.get()) {
        const xmlError* error = xmlCtxtGetLastError(context);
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
