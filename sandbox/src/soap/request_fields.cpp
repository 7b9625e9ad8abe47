#include "soap/request_fields.h"

namespace tavrik::sandbox {
namespace {

// A long request (a send to many numbers) lists this many values at most.
constexpr std::size_t mostFields = 2000;

void collect(xmlNodePtr node, const std::string& path, std::vector<std::pair<std::string, std::string>>& fields) {
    bool hasElements = false;
    for (xmlNodePtr child = node->children; child && fields.size() < mostFields; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        hasElements = true;
        const std::string name = reinterpret_cast<const char*>(child->name);
        collect(child, path.empty() ? name : path + "/" + name, fields);
    }
    if (hasElements || path.empty()) return;
    xmlChar* content = xmlNodeGetContent(node);
    std::string value = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const bool password = path == "Password" || path.size() > 9 && path.compare(path.size() - 9, 9, "/Password") == 0;
    fields.emplace_back(path, password ? "***" : value);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> requestFields(xmlNodePtr operation) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (operation) collect(operation, "", fields);
    return fields;
}

}  // namespace tavrik::sandbox
