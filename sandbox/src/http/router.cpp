#include "http/router.h"

namespace tavrik::sandbox {

void Router::add(std::string method, const std::string& pattern, RouteHandler handler) {
    routes_.push_back(Route{std::move(method), std::regex(pattern), std::move(handler)});
}

bool Router::dispatch(HttpRequest& request, HttpResponse& response) const {
    const std::string_view method =
        request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    for (const Route& route : routes_) {
        if (route.method != method) continue;
        std::smatch found;
        if (!std::regex_match(request.path, found, route.pattern)) continue;
        request.matches.assign(found.begin(), found.end());
        route.handler(request, response);
        return true;
    }
    return false;
}

}  // namespace tavrik::sandbox
