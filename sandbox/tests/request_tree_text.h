#pragma once
// A request tree written out as one line (each element's name, namespace,
// marks and text, its children inside it), so that two readings of one
// document can be compared and a difference shown.
#include "soap/request_tree.h"

#include <string>

namespace tavrik::sandbox::testing {

inline void describeNode(const RequestNode* node, std::string& out) {
    out += "<" + std::string(node->name) + " {" + std::string(node->ns) + "}";
    if (node->nil) out += " nil";
    if (node->mustUnderstand) out += " mustUnderstand";
    out += " '" + std::string(node->text) + "'";
    for (const RequestNode* child = node->firstChild; child; child = child->next) describeNode(child, out);
    out += ">";
}

inline std::string describe(const RequestTree& tree) {
    std::string out;
    if (tree.root()) describeNode(tree.root(), out);
    return out;
}

}  // namespace tavrik::sandbox::testing
