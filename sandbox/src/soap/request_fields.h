#pragma once
// A request's values as the operator page lists them: every element that
// holds text, by its path of local names below the operation element, in
// document order. A Password's value is hidden.
#include "soap/request_tree.h"

#include <string>
#include <utility>
#include <vector>

namespace tavrik::sandbox {

std::vector<std::pair<std::string, std::string>> requestFields(const RequestNode* operation);

}  // namespace tavrik::sandbox
