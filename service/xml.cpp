/*
 * Wraps libxml2 for reading: parse turns bytes into an owned document or an Error that quotes the
 * offending line, and the other functions walk its nodes and copy out text. Element pointers
 * returned here belong to the document and last only as long as it does, while the strings are
 * independent copies.
 */
#include "xml.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include "errors.h"

namespace tavrik::xml {

namespace {

struct ParserFree {
    void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};

struct BufferFree {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

// Parser messages usually end in a newline, which would leave an empty line before the "Line:"
// part of the error.
std::string_view trimLineEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The first `count` characters of line `number` (from 1) of a UTF-8 text.
std::string sourceLine(std::string_view bytes, int number, std::size_t count) {
    // A number of 0 or 1 skips the loop and selects the first line; a number past the last line
    // gives an empty string.
    std::size_t start = 0;
    for (int line = 1; line < number; ++line) {
        const std::size_t eol = bytes.find('\n', start);
        if (eol == std::string_view::npos) return {};
        start = eol + 1;
    }
    // `end` counts bytes and `taken` counts characters: for "é=1" and a count of 2, the result is
    // three bytes long.
    std::size_t end = start, taken = 0;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r' && taken < count) {
        // Step over a whole UTF-8 sequence, so that no character is cut.
        ++end;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) ++end;
        ++taken;
    }
    return std::string(bytes.substr(start, end - start));
}

}  // namespace

Doc parse(std::string_view bytes) {
    std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw Error("Out of memory");
    // The parser may not use the network, drops ignorable blank nodes, and prints nothing itself;
    // the error is read from the context instead.
    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    Doc doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (doc && ctxt->wellFormed) return doc;
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    // Copied into a string because the message belongs to the context.
    const std::string reason(trimLineEnd(error && error->message ? error->message : "Document is not well-formed"));
    const int line = error ? error->line : 0;
    throw Error(reason + "\r\nLine: " + std::to_string(line) + "\r\n" + sourceLine(bytes, line, 40));
}

// Steps over text, comments and other non-element nodes among the direct children. Used with
// nextElement, it visits the child elements in document order.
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
    // The zeros ask for no indentation level and no formatting, so no white space is added. The
    // cast is there because the function takes a non-const node.
    xmlNodeDump(buffer.get(), node->doc, const_cast<xmlNode*>(node), 0, 0);
    return std::string(text(xmlBufferContent(buffer.get())));
}

std::string elementText(const xmlNode* element) {
    // With a child element the content is returned as markup, otherwise as plain text: `x<b/>y`
    // stays as it is, while `1 &lt; 2` becomes `1 < 2`.
    if (firstElement(element)) {
        std::string result;
        for (const xmlNode* n = element->children; n; n = n->next) result += outerXml(n);
        return result;
    }
    // Only text and CDATA count; entity references are never expanded here.
    std::string result;
    for (const xmlNode* n = element->children; n; n = n->next)
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) result += text(n->content);
    return result;
}

// A null `ns` matches only an attribute in no namespace. True with an empty value means present
// but empty; on false, `value` is left untouched.
bool attribute(const xmlNode* element, const char* name, const char* ns, std::string& value) {
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        if (text(a->name) != name) continue;
        const std::string_view attrNs = a->ns ? text(a->ns->href) : std::string_view();
        if (ns ? attrNs != ns : a->ns != nullptr) continue;
        value.clear();
        // A value can be split over several text nodes, so they are joined.
        for (const xmlNode* n = a->children; n; n = n->next)
            if (n->type == XML_TEXT_NODE) value += text(n->content);
        return true;
    }
    return false;
}

}  // namespace tavrik::xml
