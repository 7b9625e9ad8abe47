#pragma once
// The routes of the server: a method and a pattern that the whole decoded
// path must match, each to its handler. HEAD is answered by the GET route.
#include "http/message.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace tavrik::sandbox {

using RouteHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

class Router {
public:
    void add(std::string method, const std::string& pattern, RouteHandler handler);
    void get(const std::string& pattern, RouteHandler handler) { add("GET", pattern, std::move(handler)); }
    void post(const std::string& pattern, RouteHandler handler) { add("POST", pattern, std::move(handler)); }
    void del(const std::string& pattern, RouteHandler handler) { add("DELETE", pattern, std::move(handler)); }

    // Runs the route that takes the request, with its captures in
    // request.matches; false when none does.
    bool dispatch(HttpRequest& request, HttpResponse& response) const;

private:
    struct Route {
        std::string method;
        // What every path the pattern matches begins with: a path without
        // it is passed over before the (much dearer) pattern is tried.
        std::string fixedStart;
        std::regex pattern;
        RouteHandler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace tavrik::sandbox
