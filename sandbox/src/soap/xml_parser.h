#pragma once
// libxml2's parser as every document the sandbox reads goes through it:
// network access, external entities and DTD loading off, one reused
// context a thread, and the parser's first fault given with its line.
#include <libxml/parser.h>

#include <string_view>

namespace tavrik::sandbox {

// Why a document with a document type declaration is refused.
inline constexpr const char* documentTypeRefusal = "a document type declaration is not allowed in a SOAP message";

// Parses bytes on this thread's parser. With no handler libxml2 builds its
// tree and it is given back (the caller frees it); with one, the parser's
// events go to it, with events as the context's _private, and nothing is
// given back. Throws std::runtime_error with the parser's reason and line
// for a document that is not well-formed.
xmlDocPtr parseXml(std::string_view bytes, const xmlSAXHandler* handler = nullptr, void* events = nullptr);

}  // namespace tavrik::sandbox
