#include "soap/xml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "soap/document_text.h"
#include "soap/markup_scan.h"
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

void ignoreError(void*, xmlError*) {}

// What a parse refuses on its own account, beside the parser's errors: the
// first reason with its line, and the attributes the DTD declares by element.
struct Refusal {
    std::string reason;
    int line = 0;
    std::unordered_map<std::string, std::size_t> declaredAttributes;
};

Refusal& refusalOf(void* ctxt) { return *static_cast<Refusal*>(static_cast<xmlParserCtxt*>(ctxt)->_private); }

void refuse(void* ctx, std::string reason) {
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    Refusal& refusal = refusalOf(ctx);
    if (refusal.reason.empty()) {
        refusal.reason = std::move(reason);
        refusal.line = ctxt->input ? ctxt->input->line : 0;
    }
    xmlStopParser(ctxt);
}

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

}  // namespace

MarkupScan checkMarkup(std::string_view bytes) {
    std::string converted;
    const std::string_view text = documentText(bytes, converted);
    const MarkupScan scan = scanMarkup(text);
    if (scan.excess != MarkupScan::Excess::None) {
        const auto before = text.substr(0, scan.excessAt);
        throwDocumentError(bytes, excessText(scan.excess),
                           1 + static_cast<int>(std::count(before.begin(), before.end(), '\n')));
    }
    return scan;
}

Doc parse(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw Error("Document too large");
    checkMarkup(bytes);
    // The push parser: for the few hundred bytes of a usual reply it does
    // less work than parsing from memory, which keeps asking its input
    // buffer for more near the end. The first four bytes go in first, for the
    // encoding to be detected from them.
    const int head = static_cast<int>(std::min<std::size_t>(bytes.size(), 4));
    std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(
        xmlCreatePushParserCtxt(nullptr, nullptr, bytes.data(), head, nullptr));
    if (!ctxt) throw Error("Out of memory");
    xmlCtxtUseOptions(ctxt.get(), parseOptions | XML_PARSE_NOENT);
    // Errors are taken from the context once the parse ends; none is printed.
    ctxt->sax->serror = ignoreError;
    ctxt->sax->entityDecl = declareEntity;
    ctxt->sax->attributeDecl = declareAttribute;
    Refusal refusal;
    ctxt->_private = &refusal;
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
    // only up to there. Only a document parsed to its end without a stop counts.
    if (!refusal.reason.empty()) throwDocumentError(bytes, refusal.reason, refusal.line);
    if (doc && finished && ctxt->wellFormed && !ctxt->disableSAX) return doc;
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    const std::string reason(trimLineEnd(error && error->message ? error->message : "Document is not well-formed"));
    throwDocumentError(bytes, reason, error ? error->line : 0);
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
