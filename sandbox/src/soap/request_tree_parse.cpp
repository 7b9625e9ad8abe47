#include "soap/request_tree_parse.h"

#include "soap/xml_document.h"
#include "soap/xml_parser.h"

#include <cstring>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

// What one parse gathers. The callbacks never throw through the parser's C
// frames: a failure stops the parser and is reported once it returns.
struct Events {
    RequestTree* tree;
    bool documentType = false;
    bool failed = false;
};

Events& eventsOf(void* context) { return *static_cast<Events*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

template <typename Step> void guarded(void* context, Step step) {
    Events& events = eventsOf(context);
    if (events.failed) return;
    try {
        step(events);
    } catch (...) {
        events.failed = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
}

// A parse may begin again from the start (parseXml's other way of reading),
// so each one starts from an empty tree.
void startDocument(void* context) {
    guarded(context, [](Events& events) {
        events.tree->clear();
        events.documentType = false;
    });
}

// A document type declaration is refused whatever follows; the parse stops
// here and the document is read again as before (below).
void documentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(context, [context](Events& events) {
        events.documentType = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    });
}

void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int,
                  const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    guarded(context, [&](Events& events) {
        // A prefix the parser could not resolve stays part of the name.
        events.tree->open(uri ? std::string_view() : view(prefix), view(localName), uri, view(uri));
        // Each attribute is five pointers: local name, prefix, namespace,
        // value and its end. Without a DTD (refused) there are no defaults.
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar* const* attribute = attributes + 5 * i;
            if (!attribute[2]) continue;
            events.tree->attribute(view(attribute[0]), view(attribute[2]),
                                   std::string_view(reinterpret_cast<const char*>(attribute[3]),
                                                    static_cast<std::size_t>(attribute[4] - attribute[3])));
        }
    });
}

void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(context, [](Events& events) { events.tree->close(); });
}

void characters(void* context, const xmlChar* chars, int length) {
    guarded(context, [&](Events& events) {
        events.tree->text(std::string_view(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(length)));
    });
}

// Only the events the tree needs. CDATA sections come as characters
// (XML_PARSE_NOCDATA), blanks too (the same callback for both), comments
// and processing instructions not at all.
xmlSAXHandler makeHandler() {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startDocument = startDocument;
    handler.internalSubset = documentType;
    handler.externalSubset = documentType;
    handler.startElementNs = startElement;
    handler.endElementNs = endElement;
    handler.characters = characters;
    handler.ignorableWhitespace = characters;
    return handler;
}

}  // namespace

void parseRequestTree(std::string_view bytes, RequestTree& tree) {
    static const xmlSAXHandler handler = makeHandler();
    tree.clear();
    Events events{&tree};
    try {
        parseXml(bytes, &handler, &events);
    } catch (const std::runtime_error&) {
        // A parse stopped here ends as the stop says, not as the parser saw it.
        if (!events.documentType && !events.failed) throw;
    }
    if (events.failed) throw std::runtime_error("out of memory");
    if (events.documentType) {
        // Rare, and refused either way: libxml2's own tree gives the reason
        // it always gave, the parser's fault for a document that is not
        // well-formed or the refusal of the declaration.
        XmlDocument::parse(bytes);
        throw std::runtime_error(documentTypeRefusal);
    }
    tree.finish();
    // Every well-formed document has an element: without one the parser
    // never ran.
    if (!tree.root()) throw std::runtime_error("out of memory");
}

}  // namespace tavrik::sandbox
