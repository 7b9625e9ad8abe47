// Internal to the service library: RAII holders over libxml2 and the few
// node helpers the SOAP reader, the SOAP writer and the description share.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

#include "soap/markup_scan.h"

namespace tavrik::xml {

struct DocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Parses a whole document with network access and DTD loading off, taking
// the encoding from the document itself. Blank text between the children of
// an element that holds elements is passed over; every other text is kept as
// sent, blanks beside CDATA sections, comments and processing instructions
// included.
// Entities declared in the document's own DTD are replaced by their text,
// within libxml2's limits on amplification; external ones are never loaded
// and read as empty. A document that is not well-formed, or not
// well-formed as to its namespaces (an unbound prefix, a prefix bound twice
// on one element, a reserved prefix or namespace misused), raises an Error:
// the parser's first reason, CR LF, "Line: " and the line number, CR LF,
// and the first 40 characters of that source line. Nothing is printed.
Doc parse(std::string_view bytes);
// The scan parse makes before the parser sees the document: raises an Error
// of the same form for an element with more attributes, or more namespace
// declarations in scope, than the parser can take in bounded time.
void checkMarkup(std::string_view bytes);
// The libxml2 options of a reader that streams a document without a DTD the
// way parse reads it.
inline constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

inline std::string_view text(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

inline std::string_view localName(const xmlNode* node) { return text(node->name); }
inline std::string_view namespaceOf(const xmlNode* node) {
    return node->ns ? text(node->ns->href) : std::string_view();
}

const xmlNode* firstElement(const xmlNode* parent);
const xmlNode* nextElement(const xmlNode* node);

// The element's text: its text when it holds only text, empty when it holds
// nothing, and the XML text of its children when it holds elements.
std::string elementText(const xmlNode* element);
// The XML text of the node itself, its tags included.
std::string outerXml(const xmlNode* node);
// An attribute's value, or nothing when the element lacks it.
bool attribute(const xmlNode* element, const char* name, const char* ns, std::string& value);

}  // namespace tavrik::xml
