#include "soap/request_fields.h"

namespace tavrik::sandbox {
namespace {

// A long request (a send to many numbers) lists this many values at most.
constexpr std::size_t mostFields = 2000;

// path: the element's path from the operation, extended for each child
// and given back as it came.
void collect(const RequestNode* node, std::string& path, std::vector<std::pair<std::string, std::string>>& fields) {
    for (const RequestNode* child = node->firstChild; child && fields.size() < mostFields; child = child->next) {
        const std::size_t length = path.size();
        if (!path.empty()) path += '/';
        path += child->name;
        collect(child, path, fields);
        path.resize(length);
    }
    if (node->firstChild || path.empty()) return;
    const bool password = path == "Password" || (path.size() > 9 && path.compare(path.size() - 9, 9, "/Password") == 0);
    fields.emplace_back(path, password ? std::string_view("***") : node->text);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> requestFields(const RequestNode* operation) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string path;
    if (operation) collect(operation, path, fields);
    return fields;
}

}  // namespace tavrik::sandbox
