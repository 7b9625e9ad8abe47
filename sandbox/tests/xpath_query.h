/*
 * Runs an XPath expression through libxml2 and copies the selected text into plain strings, so
 * tests can compare without handling library memory. The single-value form builds on the list form
 * and turns any other count into a marker.
 */
#pragma once
// XPath over a parsed document, giving the text of every node it selects.
#include "soap/xml_document.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::sandbox::testing {

using Prefixes = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string> xpathTexts(const XmlDocument& doc, const Prefixes& prefixes, const std::string& path) {
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc.get()),
                                                                             &xmlXPathFreeContext);
    // XPath gives unprefixed element names no namespace, so a path needs a registered prefix even
    // for a document's default namespace.
    for (const auto& [prefix, ns] : prefixes)
        xmlXPathRegisterNs(context.get(), BAD_CAST prefix.c_str(), BAD_CAST ns.c_str());
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(BAD_CAST path.c_str(), context.get()), &xmlXPathFreeObject);
    std::vector<std::string> values;
    // An invalid expression gives no result and a number or string has no node set; both return an
    // empty list.
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            values.emplace_back(content ? reinterpret_cast<const char*>(content) : "");
            // The content is an allocated copy, freed once the string holds its own.
            xmlFree(content);
        }
    }
    return values;
}

// The one selected node's text, or a marker naming how many were selected.
inline std::string xpathText(const XmlDocument& doc, const Prefixes& prefixes, const std::string& path) {
    const auto all = xpathTexts(doc, prefixes, path);
    return all.size() == 1 ? all[0] : "<" + std::to_string(all.size()) + " nodes>";
}

}  // namespace tavrik::sandbox::testing
