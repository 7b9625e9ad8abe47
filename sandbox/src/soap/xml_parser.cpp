#include "soap/xml_parser.h"

#include <libxml/parserInternals.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavrik::sandbox {
namespace {

using ContextHolder = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

// A reused context keeps every name it has seen in its dictionary; past
// this many it is replaced, so that clients sending ever new names cannot
// grow it without end.
constexpr int maxRememberedNames = 10000;

// No XML_PARSE_NOENT (entities stay unexpanded), no DTDLOAD/DTDATTR.
// NODICT: a tree libxml2 builds owns its names instead of sharing the
// context's dictionary, whose reference count is guarded by the lock all
// threads share (below).
constexpr int parseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_NODICT;

// One parser context per thread, reused: creating and freeing a context and
// its dictionary takes a lock that all threads share, which under load made
// them queue for it.
xmlParserCtxtPtr threadContext() {
    thread_local ContextHolder context(nullptr, &xmlFreeParserCtxt);
    if (context && xmlDictSize(context->dict) > maxRememberedNames) context.reset();
    if (!context) context.reset(xmlNewParserCtxt());
    return context.get();
}

// Parses from an input that holds the whole text and has nothing more to
// read. libxml2's own memory input pretends to be a stream that ends: the
// parser asks it for more at every step within its last 250 bytes, which
// for a request of a few hundred bytes was a third of the parse. Gives no
// value for a document in another encoding than UTF-8, which the parser
// decodes only as it reads more, nor for one past the parser's lookup
// bound, which it checks only on such inputs: those are read the usual way,
// and a handler sees the document's events again from its start.
std::optional<xmlDocPtr> parseWhole(xmlParserCtxtPtr context, std::string_view bytes) {
    if (bytes.size() >= XML_MAX_LOOKUP_LIMIT) return std::nullopt;
    xmlCtxtReset(context);
    xmlParserInputBufferPtr input = xmlAllocParserInputBuffer(XML_CHAR_ENCODING_NONE);
    if (!input) return std::nullopt;
    if (xmlParserInputBufferPush(input, static_cast<int>(bytes.size()), bytes.data()) < 0) {
        xmlFreeParserInputBuffer(input);
        return std::nullopt;
    }
    xmlParserInputPtr stream = xmlNewIOInputStream(context, input, XML_CHAR_ENCODING_NONE);
    if (!stream) {
        xmlFreeParserInputBuffer(input);
        return std::nullopt;
    }
    inputPush(context, stream);
    xmlCtxtUseOptions(context, parseOptions);
    xmlParseDocument(context);
    xmlDocPtr document = context->myDoc;
    context->myDoc = nullptr;
    const bool decoded = context->input && context->input->buf && context->input->buf->encoder;
    if (document && (decoded || !context->wellFormed)) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    if (decoded) return std::nullopt;
    return document;
}

}  // namespace

xmlDocPtr parseXml(std::string_view bytes, const xmlSAXHandler* handler, void* events) {
    // The parser's global tables must be set up once before threads use it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    const xmlParserCtxtPtr context = threadContext();
    if (!context) throw std::runtime_error("out of memory");
    // The context's handler is its own copy: the options change it at every
    // parse, and a thread reads both kinds of document.
    if (handler) {
        *context->sax = *handler;
    } else {
        xmlSAXVersion(context->sax, 2);
    }
    context->_private = events;
    const std::optional<xmlDocPtr> whole = parseWhole(context, bytes);
    const xmlDocPtr document = whole ? *whole
                                     : xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                         nullptr, parseOptions);
    if (document) return document;
    if (handler && context->wellFormed) return nullptr;
    const xmlError* error = xmlCtxtGetLastError(context);
    std::string reason = error && error->message ? error->message : "not a well-formed XML document";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    if (error) reason += " (line " + std::to_string(error->line) + ")";
    throw std::runtime_error(reason);
}

}  // namespace tavrik::sandbox
