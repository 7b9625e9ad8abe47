/*
 * Turns bytes into an owned tree, refusing one that carries a document type declaration.
 */
#include "soap/xml_document.h"

#include "soap/xml_parser.h"

#include <stdexcept>

namespace tavrik::sandbox {

XmlDocument XmlDocument::parse(std::string_view bytes) {
    XmlDocument document(parseXml(bytes));
    // Already owned here, so the throw frees the tree.
    if (document.get()->intSubset || document.get()->extSubset) throw std::runtime_error(documentTypeRefusal);
    return document;
}

}  // namespace tavrik::sandbox
