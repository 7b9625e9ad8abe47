#pragma once
// Whether a text is a well-formed XML document, as libxml2 reads it: the
// check that an answer can be parsed at all.
#include <libxml/parser.h>

#include <string>

namespace tavrik::sandbox::testing {

inline bool wellFormed(const std::string& xml) {
    xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(document);
    return document != nullptr;
}

}  // namespace tavrik::sandbox::testing
