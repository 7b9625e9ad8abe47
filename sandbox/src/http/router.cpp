#include "http/router.h"

#include <optional>

namespace tavrik::sandbox {
namespace {

constexpr std::string_view specialCharacters = "\\^$.|?*+()[]{}";

// The pattern's leading characters that match only themselves. A character
// that a quantifier follows may be absent, so it is left out too; with an
// alternative anywhere, nothing is sure.
std::string fixedStartOf(const std::string& pattern) {
    if (pattern.find('|') != std::string::npos) return {};
    const std::size_t special = pattern.find_first_of(specialCharacters);
    if (special == std::string::npos) return pattern;
    const bool quantified = pattern.find_first_of("?*+{", special) == special;
    return pattern.substr(0, quantified && special > 0 ? special - 1 : special);
}

// The one text the pattern matches when it is made of plain characters and
// escaped special ones alone.
std::optional<std::string> literalOf(const std::string& pattern) {
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        char c = pattern[at];
        if (c == '\\') {
            if (++at == pattern.size() || specialCharacters.find(pattern[at]) == std::string_view::npos)
                return std::nullopt;
            c = pattern[at];
        } else if (specialCharacters.find(c) != std::string_view::npos) {
            return std::nullopt;
        }
        text += c;
    }
    return text;
}

}  // namespace

std::string Router::literal(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        if (specialCharacters.find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

void Router::add(std::string method, const std::string& pattern, RouteHandler handler) {
    const std::optional<std::string> literal = literalOf(pattern);
    routes_.push_back(Route{std::move(method), literal ? *literal : fixedStartOf(pattern), literal.has_value(),
                            std::regex(pattern), std::move(handler)});
}

bool Router::dispatch(HttpRequest& request, HttpResponse& response) const {
    const std::string_view method =
        request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    for (const Route& route : routes_) {
        if (route.method != method) continue;
        if (route.literal) {
            if (request.path != route.fixedStart) continue;
            request.matches.assign(1, request.path);
        } else {
            if (request.path.compare(0, route.fixedStart.size(), route.fixedStart) != 0) continue;
            std::smatch found;
            if (!std::regex_match(request.path, found, route.pattern)) continue;
            request.matches.assign(found.begin(), found.end());
        }
        route.handler(request, response);
        return true;
    }
    return false;
}

}  // namespace tavrik::sandbox
