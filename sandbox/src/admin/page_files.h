#pragma once
// The operator page's files, embedded in the program when it is built.
#include <string_view>

namespace tavrik::sandbox {

struct PageFile {
    std::string_view name;  // under the page's path, e.g. "page.js"
    std::string_view contentType;
    std::string_view content;
};

// index.html first.
const PageFile* pageFile(std::string_view name);

}  // namespace tavrik::sandbox
