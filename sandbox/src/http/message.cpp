/*
 * Holds the lookups and edits on a request's and an answer's fields, and the splitting of a
 * request target. setTarget cuts the raw target into path and query items first and
 * percent-decodes each part afterwards, so an encoded separator stays data. Header names are
 * matched in any case, parameter names exactly.
 */
#include "http/message.h"

#include "util/text.h"

#include <algorithm>

namespace tavrik::sandbox {
namespace {

// Null means absent, which an empty value does not; the pointer leads into the given fields and
// lasts only while they are unchanged.
const std::string* findField(const HeaderFields& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (equalsIgnoringAsciiCase(key, name)) return &value;
    return nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX becomes its byte; a % without two hex digits stays as it is. In a
// query, '+' is a blank.
std::string percentDecoded(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a slash. Skipping both digits means each escape is
                // decoded once: "%2541" becomes "%41", not "A".
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsBlank && c == '+' ? ' ' : c;
    }
    return out;
}

}  // namespace

bool HttpRequest::hasHeader(std::string_view name) const { return findField(headers, name) != nullptr; }

std::string HttpRequest::header(std::string_view name) const {
    const std::string* value = findField(headers, name);
    return value ? *value : std::string();
}

bool HttpRequest::hasParam(std::string_view name) const {
    return std::any_of(params.begin(), params.end(), [&](const auto& param) { return param.first == name; });
}

// The first of repeated parameters wins; an empty result may also be a parameter sent without a
// value, which hasParam tells apart.
std::string HttpRequest::param(std::string_view name) const {
    for (const auto& [key, value] : params)
        if (key == name) return value;
    return {};
}

void HttpRequest::setTarget(std::string sent) {
    target = std::move(sent);
    const auto question = target.find('?');
    // Without a '?', question is npos and substr takes the whole target. A '+' in the path stays a
    // plus.
    path = percentDecoded(std::string_view(target).substr(0, question), false);
    params.clear();
    if (question == std::string::npos) return;
    std::string_view query = std::string_view(target).substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // Empty items are skipped and only the first '=' splits: "a=b=c&&d" gives a with "b=c",
        // and d with an empty value.
        if (!item.empty()) {
            const auto equals = item.find('=');
            params.emplace_back(
                percentDecoded(item.substr(0, equals), true),
                equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1), true));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

void HttpResponse::setHeader(std::string name, std::string value) {
    // The first match keeps its place and the spelling of its name; only its value changes.
    for (auto& [key, existing] : headers) {
        if (equalsIgnoringAsciiCase(key, name)) {
            existing = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpResponse::header(std::string_view name) const {
    const std::string* value = findField(headers, name);
    return value ? *value : std::string();
}

void HttpResponse::setContent(std::string content, std::string contentType) {
    body = std::move(content);
    setHeader("Content-Type", std::move(contentType));
}

void HttpResponse::closeAfterAnswer() {
    setHeader("Connection", "close");
    closeConnection = true;
}

}  // namespace tavrik::sandbox
