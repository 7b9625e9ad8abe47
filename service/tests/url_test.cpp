/*
 * Checks how parseHttpUrl splits a text, which texts it refuses, and what requireHttpUrl and
 * normalized() make of the outcome. Two parameterized suites run one test body per table row, so a
 * new case is just a new row. The accepting suite compares the parts with the row, while the
 * rejecting one only asks for an empty result.
 */
#include "http/url.h"

#include <gtest/gtest.h>

#include "tavrik/errors.h"

namespace tavrik {
namespace {

struct GoodUrl {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* pathAndQuery;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of GoodUrl.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const GoodUrl& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParsesHttpUrl : public ::testing::TestWithParam<GoodUrl> {};

TEST_P(ParsesHttpUrl, SplitsIntoParts) {
    const GoodUrl& c = GetParam();
    const auto url = parseHttpUrl(c.text);
    // ASSERT rather than EXPECT, because the lines below dereference url, which is undefined for
    // an empty optional.
    ASSERT_TRUE(url.has_value()) << c.text;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->pathAndQuery, c.pathAndQuery);
    EXPECT_EQ(url->text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, ParsesHttpUrl,
                         ::testing::Values(GoodUrl{"http://localhost:1370/TavrikWebservice.svc?wsdl", "http",
                                                   "localhost", 1370, "/TavrikWebservice.svc?wsdl"},
                                           GoodUrl{"http://example.test", "http", "example.test", 80, "/"},
                                           GoodUrl{"https://example.test", "https", "example.test", 443, "/"},
                                           GoodUrl{"HTTPS://Example.Test/A", "https", "Example.Test", 443, "/A"},
                                           GoodUrl{"hTtP://h/", "http", "h", 80, "/"},
                                           GoodUrl{"http://h?x=1", "http", "h", 80, "/?x=1"},
                                           GoodUrl{"http://h:8080", "http", "h", 8080, "/"},
                                           GoodUrl{"http://h:/p", "http", "h", 80, "/p"},
                                           GoodUrl{"https://h:65535/p", "https", "h", 65535, "/p"},
                                           GoodUrl{"http://127.0.0.1:1/a/../b", "http", "127.0.0.1", 1, "/a/../b"},
                                           GoodUrl{"http://[::1]:8080/svc", "http", "::1", 8080, "/svc"},
                                           GoodUrl{"https://[2001:db8::7]/", "https", "2001:db8::7", 443, "/"},
                                           GoodUrl{"http://h/page#part", "http", "h", 80, "/page"},
                                           GoodUrl{"http://h/a%20b?q=%41", "http", "h", 80, "/a%20b?q=%41"},
                                           GoodUrl{"http://h/caf\xC3\xA9", "http", "h", 80, "/caf%C3%A9"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

class RejectsUrl : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectsUrl, GivesNothing) { EXPECT_FALSE(parseHttpUrl(GetParam()).has_value()) << GetParam(); }

// The port rows mark the limits 1 and 65535: 0 and 65536 fail, and so does 000080000, which is
// 80000 once its leading zeros are disregarded.
INSTANTIATE_TEST_SUITE_P(Table, RejectsUrl,
                         ::testing::Values("", "localhost", "localhost:1370/x", "ftp://h/", "file:///etc/passwd",
                                           "httpx://h/", "http:/h/", "http//h/", "http://", "http:///path",
                                           "http://:80/", "http://h:0/", "http://h:65536/", "http://h:12a/",
                                           "http://h:-1/", "http://h:000080000/", "http://[::1/", "http://[::1]x/",
                                           "http://[nonsense]/", "http://h h/", " http://h/", "http://h/\r\nX: y",
                                           "http://h/a b", "http://user:secret@h/", "http://h\\x/", "http://h<x>/"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(RequireHttpUrl, RaisesTheMessageNamingTheText) {
    EXPECT_EQ(requireHttpUrl("http://h:81/x").port, 81);
    try {
        requireHttpUrl("ftp://h/");
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // by, and gtest reports it as a failure.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Invalid url 'ftp://h/' - only supports 'http' and 'https' schemes");
    }
}

// The port is written even when it is the default. The brackets that parsing took off return, as
// the address's own colons would otherwise run into the port's.
TEST(UrlNormalized, BracketsIpv6AndNamesThePort) {
    EXPECT_EQ(parseHttpUrl("http://[::1]/a?b")->normalized(), "http://[::1]:80/a?b");
    EXPECT_EQ(parseHttpUrl("HTTPS://h")->normalized(), "https://h:443/");
}

}  // namespace
}  // namespace tavrik
