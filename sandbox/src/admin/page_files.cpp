/*
 * Keeps a constant table of the embedded files and finds one by exact name. The pointer returned
 * leads into that table, so it stays valid and is not to be freed; an unknown name gives nullptr.
 */
#include "admin/page_files.h"

#include "admin/page_index_html.h"
#include "admin/page_page_css.h"
#include "admin/page_page_js.h"

#include <array>

namespace tavrik::sandbox {
namespace {

const std::array<PageFile, 3> files{{
    {"index.html", "text/html; charset=utf-8", {pageIndexHtml, sizeof pageIndexHtml}},
    {"page.css", "text/css; charset=utf-8", {pagePageCss, sizeof pagePageCss}},
    {"page.js", "text/javascript; charset=utf-8", {pagePageJs, sizeof pagePageJs}},
}};

}  // namespace

const PageFile* pageFile(std::string_view name) {
    for (const auto& file : files) {
        if (file.name == name) return &file;
    }
    return nullptr;
}

}  // namespace tavrik::sandbox
