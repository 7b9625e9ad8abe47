#include "http/router.h"

namespace tavrik::sandbox {
namespace {

// The pattern's leading characters that match only themselves. A character
// that a quantifier follows may be absent, so it is left out too; with an
// alternative anywhere, nothing is sure.
std::string fixedStartOf(const std::string& pattern) {
    if (pattern.find('|') != std::string::npos) return {};
    const std::size_t special = pattern.find_first_of("\\^$.|?*+()[]{}");
    if (special == std::string::npos) return pattern;
    const bool quantified = pattern.find_first_of("?*+{", special) == special;
    return pattern.substr(0, quantified && special > 0 ? special - 1 : special);
}

}  // namespace

void Router::add(std::string method, const std::string& pattern, RouteHandler handler) {
    routes_.push_back(Route{std::move(method), fixedStartOf(pattern), std::regex(pattern), std::move(handler)});
}

bool Router::dispatch(HttpRequest& request, HttpResponse& response) const {
    const std::string_view method =
        request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    for (const Route& route : routes_) {
        if (route.method != method || request.path.compare(0, route.fixedStart.size(), route.fixedStart) != 0) continue;
        std::smatch found;
        if (!std::regex_match(request.path, found, route.pattern)) continue;
        request.matches.assign(found.begin(), found.end());
        route.handler(request, response);
        return true;
    }
    return false;
}

}  // namespace tavrik::sandbox
