// The router passes over a route by the fixed start of its pattern before
// trying the pattern: a path it takes is still taken, one it refuses still
// refused.
#include "http/router.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;

namespace {

TEST(Router, TheFixedStartOfAPatternNeverHidesAPathThePatternMatches) {
    // A literal row's text is given as Router::literal writes it.
    const struct {
        const char* pattern;
        const char* path;
        bool taken;
        bool literal = false;
    } cases[] = {
        {"/TavrikWebservice.svc", "/TavrikWebservice.svc", true},
        {"/TavrikWebservice.svc", "/TavrikWebserviceXsvc", true},  // '.' is any character
        {"/TavrikWebservice.svc", "/TavrikWebservice.svc/more", false},
        {"/TavrikWebservice.svc", "/Tavrik", false},
        {"/admin/api/sent/(-?[0-9]+)", "/admin/api/sent/-12", true},
        {"/admin/api/sent/(-?[0-9]+)", "/admin/api/sent/", false},
        {"/colou?r", "/color", true},  // the character before a quantifier may be absent
        {"/colou?r", "/colour", true},
        {"/ab*", "/a", true},
        {"/ab{0,2}", "/a", true},
        {"/x|/y", "/y", true},  // an alternative: no fixed start at all
        {"/page/", "/page/", true},
        {"/page/", "/page", false},
        {"/page/", "/pag", false},
        {"/TavrikWebservice.svc", "/TavrikWebservice.svc", true, true},
        {"/TavrikWebservice.svc", "/TavrikWebserviceXsvc", false, true},
        {"/TavrikWebservice.svc", "/TavrikWebservice.svc/", false, true},
        {"/TavrikWebservice.svc", "/TavrikWebservice.sv", false, true},
        {"/a+b(c)[d]{e}|f?g*h^i$j\\k", "/a+b(c)[d]{e}|f?g*h^i$j\\k", true, true},
        {"/a+b", "/aab", false, true},
        {"/", "/", true, true},
        {"/", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.path + (c.literal ? " (literal)" : ""));
        Router router;
        std::vector<std::string> matches;
        bool ran = false;
        router.get(c.literal ? Router::literal(c.pattern) : c.pattern, [&](const HttpRequest& request, HttpResponse&) {
            ran = true;
            matches = request.matches;
        });
        HttpRequest request;
        request.method = "GET";
        request.path = c.path;
        HttpResponse response;
        EXPECT_EQ(router.dispatch(request, response), c.taken);
        EXPECT_EQ(ran, c.taken);
        if (c.taken) EXPECT_EQ(matches.front(), c.path);
    }
}

TEST(Router, APatternWithoutSpecialCharactersIsComparedWhole) {
    Router router;
    int ran = 0;
    router.get("/_sandbox/api/faults", [&](const HttpRequest& request, HttpResponse&) {
        EXPECT_EQ(request.matches, std::vector<std::string>{"/_sandbox/api/faults"});
        ++ran;
    });
    for (const std::string path : {"/_sandbox/api/faults", "/_sandbox/api/faults/", "/_sandbox/api/fault"}) {
        HttpRequest request;
        request.method = "HEAD";
        request.path = path;
        HttpResponse response;
        EXPECT_EQ(router.dispatch(request, response), path == "/_sandbox/api/faults") << path;
    }
    EXPECT_EQ(ran, 1);
}

}  // namespace
