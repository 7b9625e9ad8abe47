#pragma once
// The routes of the server: a method and a pattern that the whole decoded
// path must match, each to its handler. HEAD is answered by the GET route.
#include "http/message.h"

#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::sandbox {

using RouteHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

class Router {
public:
    void add(std::string method, const std::string& pattern, RouteHandler handler);
    void get(const std::string& pattern, RouteHandler handler) { add("GET", pattern, std::move(handler)); }
    void post(const std::string& pattern, RouteHandler handler) { add("POST", pattern, std::move(handler)); }
    void del(const std::string& pattern, RouteHandler handler) { add("DELETE", pattern, std::move(handler)); }

    // The pattern that matches this text alone, its special characters
    // escaped ("/a.b" matches "/aXb" as a pattern).
    static std::string literal(std::string_view text);

    // Runs the route that takes the request, with its captures in
    // request.matches; false when none does.
    bool dispatch(HttpRequest& request, HttpResponse& response) const;

private:
    struct Route {
        std::string method;
        // What every path the pattern matches begins with: a path without
        // it is passed over before the (much dearer) pattern is tried.
        std::string fixedStart;
        // The pattern matches fixedStart alone: a comparison decides, and
        // the pattern is never run.
        bool literal = false;
        std::regex pattern;
        RouteHandler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace tavrik::sandbox
