#include "soap/xml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "soap/document_text.h"
#include "soap/markup_scan.h"
#include "soap/memory_bound.h"
#include "tavrik/errors.h"
#include "text/characters.h"

namespace tavrik::xml {

namespace {

struct ParserFree {
    void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};

struct BufferFree {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

// The first `count` characters of line `number` (from 1), as UTF-8. The line
// comes from bytes that failed to parse and may be in another encoding or
// broken: a byte that starts no well-formed UTF-8 sequence becomes U+FFFD, so
// that the error text itself is always valid UTF-8.
std::string sourceLine(std::string_view bytes, int number, std::size_t count) {
    std::size_t start = 0;
    for (int line = 1; line < number; ++line) {
        const std::size_t eol = bytes.find('\n', start);
        if (eol == std::string_view::npos) return {};
        start = eol + 1;
    }
    std::string result;
    for (std::size_t at = start, taken = 0;
         at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r' && taken < count; ++taken) {
        const std::size_t length = utf8SequenceLength(bytes.substr(at));
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            ++at;
        } else {
            result.append(bytes, at, length);
            at += length;
        }
    }
    return result;
}

[[noreturn]] void throwDocumentError(std::string_view bytes, const std::string& reason, int line) {
    throw Error(reason + "\r\nLine: " + std::to_string(line) + "\r\n" + sourceLine(bytes, line, 40));
}

std::string tooManyAttributes() {
    return "Too many attributes on one element (more than " + std::to_string(maxAttributesPerElement) + ")";
}

std::string excessText(MarkupScan::Excess excess) {
    if (excess == MarkupScan::Excess::Attributes) return tooManyAttributes();
    return "Too many namespace declarations in scope (more than " + std::to_string(maxNamespacesInScope) + ")";
}

// The first reason a parse fails for, with its line: the parser's first
// error, or what the parse refuses on its own account, whichever comes
// first; and the attributes the DTD declares by element.
struct Refusal {
    std::string reason;
    int line = 0;
    int code = 0;  // libxml2's number for the error, 0 for a refusal of the parse's own
    xmlParserCtxt* parser = nullptr;
    std::unordered_map<std::string, std::size_t> declaredAttributes;
    // What the tree built so far costs, by estimate, and what it may cost.
    std::size_t treeCost = 0, treeBudget = 0;

    void note(std::string_view text, int at, int number = 0) {
        if (!reason.empty()) return;
        code = number;
        reason = trimLineEnd(text);
        if (reason.empty()) reason = "Document is not well-formed";
        line = at > 0 ? at : parser && parser->input ? parser->input->line : 0;
    }
};

Refusal& refusalOf(void* ctxt) { return *static_cast<Refusal*>(static_cast<xmlParserCtxt*>(ctxt)->_private); }

void refuse(void* ctx, const std::string& reason) {
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    refusalOf(ctx).note(reason, 0);
    xmlStopParser(ctxt);
}

// Errors keep their first one; warnings pass.
void noteError(void* refusal, xmlError* error) {
    if (error && error->level >= XML_ERR_ERROR)
        static_cast<Refusal*>(refusal)->note(error->message ? error->message : "", error->line, error->code);
}

void dropMessage(void*, const char*, ...) {}

// Keeps libxml2 from writing to standard error while a document is read:
// errors raised outside the parser's own context, such as those of an
// encoding conversion, go to the thread's handlers, which print them by
// default. Here they count as the parse's errors; the handlers that were
// set are put back afterwards.
class QuietErrors {
public:
    explicit QuietErrors(Refusal& refusal)
            : structured_(xmlStructuredError),
              structuredContext_(xmlStructuredErrorContext),
              generic_(xmlGenericError),
              genericContext_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(&refusal, noteError);
        xmlSetGenericErrorFunc(nullptr, dropMessage);
    }
    ~QuietErrors() {
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
        xmlSetGenericErrorFunc(genericContext_, generic_);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
    xmlGenericErrorFunc generic_;
    void* genericContext_;
};

void noteParserError(void* ctxt, xmlError* error) { noteError(&refusalOf(ctxt), error); }

// Declares an external entity as an internal one with no text: entities are
// replaced while parsing, and the parser would otherwise load an external
// one from wherever its system identifier points. The text of an internal
// one is parsed where it is used, so its markup is scanned as the
// document's was.
void declareEntity(void* ctxt, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                   xmlChar* content) {
    static xmlChar nothing[] = "";
    if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
        xmlSAX2EntityDecl(ctxt, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, nothing);
        return;
    }
    if (type == XML_EXTERNAL_PARAMETER_ENTITY) {
        xmlSAX2EntityDecl(ctxt, name, XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, nothing);
        return;
    }
    if (type == XML_INTERNAL_GENERAL_ENTITY) {
        const MarkupScan scan = scanMarkup(text(content));
        if (scan.excess != MarkupScan::Excess::None) {
            refuse(ctxt, excessText(scan.excess));
            return;
        }
    }
    xmlSAX2EntityDecl(ctxt, name, type, publicId, systemId, content);
}

// Attributes the DTD declares with a default are added to every element of
// that name and compared pairwise in the same way, so they count alike.
void declareAttribute(void* ctxt, const xmlChar* element, const xmlChar* name, int type, int def,
                      const xmlChar* defaultValue, xmlEnumeration* values) {
    if (++refusalOf(ctxt).declaredAttributes[std::string(text(element))] > maxAttributesPerElement) {
        xmlFreeEnumeration(values);
        refuse(ctxt, tooManyAttributes());
        return;
    }
    xmlSAX2AttributeDecl(ctxt, element, name, type, def, defaultValue, values);
}

bool isBlankText(const xmlNode* node) {
    if (node->type != XML_TEXT_NODE) return false;
    for (const xmlChar* c = node->content; c && *c; ++c)
        if (!isBlank(static_cast<char>(*c))) return false;
    return true;
}

// Blank text between the children of an element that holds elements is
// layout, not content: it is taken out of the tree, at every depth, so that
// no rule (an element's text, the XML text of a fault's detail) meets it.
// Blank text of an element without child elements is its value and stays,
// and so does blank text beside a CDATA section, a comment or another text.
void dropLayoutBlanks(xmlNode* parent) {
    bool holdsElements = false;
    for (xmlNode* n = parent->children; n && !holdsElements; n = n->next) holdsElements = n->type == XML_ELEMENT_NODE;
    if (!holdsElements) return;
    for (xmlNode* n = parent->children; n;) {
        xmlNode* const next = n->next;
        if (n->type == XML_ELEMENT_NODE) {
            dropLayoutBlanks(n);
        } else if (isBlankText(n)) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
        n = next;
    }
}

// What libxml2's tree spends on each kind of node beside its text: the
// node's own structure and the allocator's overhead for it.
constexpr std::size_t kNodeCost = sizeof(xmlNode) + 16;
constexpr std::size_t kAttributeCost = sizeof(xmlAttr) + 16 + kNodeCost;
constexpr std::size_t kNamespaceCost = sizeof(xmlNs) + 32;

// Adds to the tree's cost and stops the parse once it passes the budget: a
// flood of empty elements or attributes would otherwise take tens of times
// the body's size.
void spend(void* ctxt, std::size_t bytes) {
    Refusal& refusal = refusalOf(ctxt);
    refusal.treeCost += bytes;
    if (refusal.treeCost <= refusal.treeBudget || !refusal.reason.empty()) return;
    refuse(ctxt, "Document too large to read: its tree would take more than " +
                     std::to_string(refusal.treeBudget >> 20) + " MB of memory");
}

void startElement(void* ctxt, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaces,
                  const xmlChar** bindings, int attributes, int defaulted, const xmlChar** values) {
    std::size_t cost = kNodeCost;
    for (int i = 0; i < namespaces; ++i)
        cost += kNamespaceCost + (bindings[2 * i + 1] ? std::size_t(xmlStrlen(bindings[2 * i + 1])) : 0);
    // Five pointers an attribute: name, prefix, namespace, value and its end.
    for (int i = 0; i < attributes; ++i) cost += kAttributeCost + std::size_t(values[5 * i + 4] - values[5 * i + 3]);
    spend(ctxt, cost);
    if (static_cast<xmlParserCtxt*>(ctxt)->disableSAX) return;
    xmlSAX2StartElementNs(ctxt, localName, prefix, uri, namespaces, bindings, attributes, defaulted, values);
}

// Text joins the text node before it, whose buffer then grows by doubling.
void characters(void* ctxt, const xmlChar* text, int length) {
    const xmlNode* parent = static_cast<xmlParserCtxt*>(ctxt)->node;
    const bool joins = parent && parent->last && parent->last->type == XML_TEXT_NODE;
    spend(ctxt, joins ? 2 * std::size_t(length) : kNodeCost + std::size_t(length));
    if (static_cast<xmlParserCtxt*>(ctxt)->disableSAX) return;
    xmlSAX2Characters(ctxt, text, length);
}

void cdataBlock(void* ctxt, const xmlChar* text, int length) {
    spend(ctxt, kNodeCost + std::size_t(length));
    if (static_cast<xmlParserCtxt*>(ctxt)->disableSAX) return;
    xmlSAX2CDataBlock(ctxt, text, length);
}

void comment(void* ctxt, const xmlChar* text) {
    spend(ctxt, kNodeCost + std::size_t(xmlStrlen(text)));
    if (static_cast<xmlParserCtxt*>(ctxt)->disableSAX) return;
    xmlSAX2Comment(ctxt, text);
}

void processingInstruction(void* ctxt, const xmlChar* target, const xmlChar* data) {
    spend(ctxt, kNodeCost + std::size_t(xmlStrlen(target)) + std::size_t(xmlStrlen(data)));
    if (static_cast<xmlParserCtxt*>(ctxt)->disableSAX) return;
    xmlSAX2ProcessingInstruction(ctxt, target, data);
}

// Sets a parser up to read as parse does: with its options, its errors noted
// in `refusal` as they come (none printed), the declarations of a DTD
// checked, and the cost of the tree kept within `refusal.treeBudget`.
void prepare(xmlParserCtxt* ctxt, Refusal& refusal) {
    xmlCtxtUseOptions(ctxt, parseOptions | XML_PARSE_NOENT);
    ctxt->sax->serror = noteParserError;
    ctxt->sax->entityDecl = declareEntity;
    ctxt->sax->attributeDecl = declareAttribute;
    ctxt->sax->startElementNs = startElement;
    ctxt->sax->characters = characters;
    ctxt->sax->ignorableWhitespace = characters;
    ctxt->sax->cdataBlock = cdataBlock;
    ctxt->sax->comment = comment;
    ctxt->sax->processingInstruction = processingInstruction;
    refusal.parser = ctxt;
    ctxt->_private = &refusal;
}

}  // namespace

void checkMarkup(std::string_view bytes) {
    Refusal conversion;
    const QuietErrors quiet(conversion);
    std::string converted;
    const std::string_view text = documentText(bytes, converted);
    const MarkupScan scan = scanMarkup(text);
    if (scan.excess != MarkupScan::Excess::None) {
        const auto before = text.substr(0, scan.excessAt);
        throwDocumentError(bytes, excessText(scan.excess),
                           1 + static_cast<int>(std::count(before.begin(), before.end(), '\n')));
    }
}

Doc parse(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw Error("Document too large");
    checkMarkup(bytes);
    Refusal refusal;
    refusal.treeBudget = libxml2TreeBudget(bytes.size());
    {
        const QuietErrors quiet(refusal);
        // The push parser: for the few hundred bytes of a usual reply it does
        // less work than parsing from memory, which keeps asking its input
        // buffer for more near the end. The first four bytes go in first, for
        // the encoding to be detected from them.
        const int head = static_cast<int>(std::min<std::size_t>(bytes.size(), 4));
        std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(
            xmlCreatePushParserCtxt(nullptr, nullptr, bytes.data(), head, nullptr));
        if (!ctxt) throw Error("Out of memory");
        prepare(ctxt.get(), refusal);
        // In pieces, as a push parser is meant to be fed: it refuses to look
        // ahead through more than 10 MB of unparsed input at once.
        constexpr std::size_t piece = 64 * 1024;
        bool finished = false;
        for (std::size_t at = std::size_t(head); !finished && !ctxt->disableSAX;) {
            const std::size_t size = std::min(piece, bytes.size() - at);
            finished = at + size == bytes.size();
            xmlParseChunk(ctxt.get(), bytes.data() + at, static_cast<int>(size), finished);
            at += size;
        }
        Doc doc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
        // The parser stops on any error; some, such as a text node beyond its
        // size limit, leave the document marked well-formed though it was read
        // only up to there. Only a document parsed to its end without a stop,
        // and well-formed as to its namespaces too, counts.
        if (doc && finished && ctxt->wellFormed && ctxt->nsWellFormed && !ctxt->disableSAX && refusal.reason.empty()) {
            if (xmlNode* root = xmlDocGetRootElement(doc.get())) dropLayoutBlanks(root);
            return doc;
        }
    }
    // Given its last piece, the push parser reports a document it had not
    // begun on (an empty one, an unfinished start tag) only as content left
    // at its end; parsed from memory, the same bytes give the error that
    // stopped them.
    if (refusal.code == XML_ERR_DOCUMENT_END) {
        Refusal first;
        first.treeBudget = refusal.treeBudget;
        const QuietErrors quiet(first);
        std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(
            xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
        if (ctxt) {
            prepare(ctxt.get(), first);
            xmlParseDocument(ctxt.get());
            xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
        } else if (bytes.empty()) {
            // No parser reads from no bytes; libxml2's words for it.
            first.note("Document is empty", 1);
        }
        if (!first.reason.empty()) {
            refusal.reason = first.reason;
            refusal.line = first.line;
        }
    }
    refusal.note("Document is not well-formed", 0);
    throwDocumentError(bytes, refusal.reason, refusal.line);
}

const xmlNode* firstElement(const xmlNode* parent) {
    for (const xmlNode* n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

const xmlNode* nextElement(const xmlNode* node) {
    for (const xmlNode* n = node->next; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

std::string outerXml(const xmlNode* node) {
    std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    xmlNodeDump(buffer.get(), node->doc, const_cast<xmlNode*>(node), 0, 0);
    return std::string(text(xmlBufferContent(buffer.get())));
}

std::string elementText(const xmlNode* element) {
    if (firstElement(element)) {
        std::string result;
        for (const xmlNode* n = element->children; n; n = n->next) result += outerXml(n);
        return result;
    }
    // Only text and CDATA count (entities were replaced while parsing).
    std::string result;
    for (const xmlNode* n = element->children; n; n = n->next)
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) result += text(n->content);
    return result;
}

bool attribute(const xmlNode* element, const char* name, const char* ns, std::string& value) {
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        if (text(a->name) != name) continue;
        const std::string_view attrNs = a->ns ? text(a->ns->href) : std::string_view();
        if (ns ? attrNs != ns : a->ns != nullptr) continue;
        value.clear();
        for (const xmlNode* n = a->children; n; n = n->next)
            if (n->type == XML_TEXT_NODE) value += text(n->content);
        return true;
    }
    return false;
}

}  // namespace tavrik::xml
