// The router passes over a route by the fixed start of its pattern before
// trying the pattern: a path it takes is still taken, one it refuses still
// refused.
#include "http/router.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;

namespace {

TEST(Router, TheFixedStartOfAPatternNeverHidesAPathThePatternMatches) {
    const struct {
        const char* pattern;
        const char* path;
        bool taken;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.path);
        Router router;
        bool ran = false;
        router.get(c.pattern, [&](const HttpRequest&, HttpResponse&) { ran = true; });
        HttpRequest request;
        request.method = "GET";
        request.path = c.path;
        HttpResponse response;
        EXPECT_EQ(router.dispatch(request, response), c.taken);
        EXPECT_EQ(ran, c.taken);
    }
}

}  // namespace
