/*
 * Runs HttpClient against a loopback server and checks the exact bytes it sends, what it makes of
 * each answer, when it keeps or drops a connection, and how failures are reported. A test first
 * queues scripted replies, which the server hands out in order, then calls post or get, and last
 * looks at the requests and connection numbers the server recorded. A request that finds no queued
 * reply is still answered with status 200, so tests queue just the replies they care about. The
 * failure tests shrink the client's time and size limits so that each limit is met within about a
 * second.
 */
#include "http/client.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loopback_server.h"

namespace tavrik {
namespace {

using test::LoopbackServer;
using test::ScriptedReply;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The order matters, since PostBytes compares the raw request. The quotes around the SOAPAction
// are part of the value and must reach the wire.
const HttpHeaders soapHeaders = {{"SOAPAction", "\"http://tempuri.org/ITavrikWebservice/GetCredit\""},
                                 {"Content-Type", "text/xml; charset=utf-8"}};

// Everything but the user agent stays at its default, so tests built on this also run under the
// default time and size limits. The agent's text appears literally in the expected requests below.
HttpSettings testSettings() {
    HttpSettings settings;
    settings.userAgent = "Test Agent/1.0";
    return settings;
}

// GoogleTest builds a new fixture for each test, so request(0) and connection 1 always mean the
// test's own first ones. The server is declared before the client, hence it is destroyed after it
// and is still there when the client lets go of its connection.
class HttpClientTest : public ::testing::Test {
protected:
    Url at(std::string_view path) { return requireHttpUrl(server.url(path)); }
    HttpResponse post(std::string_view body = "<x/>") { return client.post(at("/svc"), soapHeaders, body); }

    LoopbackServer server;
    HttpClient client{testSettings()};
};

// --- What is sent ---------------------------------------------------------

class PostBytes : public HttpClientTest, public ::testing::WithParamInterface<size_t> {};

// Comparing the raw text pins the order of the headers and rules out extra ones, which lookups by
// name could not do. With the size 0 the request must still say "Content-Length: 0".
TEST_P(PostBytes, SendsOnlyTheNeededHeadersThenTheGivenOnesInOrder) {
    std::string body(GetParam(), 'b');
    post(body);

    const auto request = server.request(0);
    // The port belongs in the Host header because it is not 80, the default for HTTP.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(request.raw,
              "POST /svc HTTP/1.1\r\n"
              "Host: " +
                  host +
                  "\r\n"
                  "User-Agent: Test Agent/1.0\r\n"
                  "SOAPAction: \"http://tempuri.org/ITavrikWebservice/GetCredit\"\r\n"
                  "Content-Type: text/xml; charset=utf-8\r\n"
                  "Content-Length: " +
                  std::to_string(body.size()) +
                  "\r\n"
                  "\r\n" +
                  body);
    // Both are headers libcurl may add by itself, so the client has to suppress them. The
    // comparison above covers them already; these checks name the culprit when it fails.
    EXPECT_FALSE(request.header("Accept"));
    EXPECT_FALSE(request.header("Expect"));
}

// A large body is where libcurl would ask for 100-continue.
INSTANTIATE_TEST_SUITE_P(BodySizes, PostBytes, ::testing::Values(size_t(0), size_t(300), size_t(100 * 1024)),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

// libcurl by default folds dot segments, which would turn "/a/../b%2F" into "/b%2F". The path must
// also keep %2F undecoded, since a plain slash would name another resource.
TEST_F(HttpClientTest, PostKeepsPathAndQueryAsGiven) {
    client.post(at("/a/../b%2F?wsdl&x=%20"), soapHeaders, "<x/>");
    EXPECT_EQ(server.request(0).requestLine, "POST /a/../b%2F?wsdl&x=%20 HTTP/1.1");
}

// For a POST without a Content-Type libcurl supplies a form type of its own, which would
// misdescribe the body. The list is exact, so a header added by default fails the test.
TEST_F(HttpClientTest, PostWithoutContentTypeSendsNoneOfItsOwn) {
    client.post(at("/svc"), {{"SOAPAction", "\"\""}}, "body");
    EXPECT_THAT(server.request(0).headerNames(),
                UnorderedElementsAre("Host", "User-Agent", "SOAPAction", "Content-Length"));
}

// libcurl reads a header line with nothing after the colon as an order to drop that header, so an
// empty value needs its special form with a semicolon. Comparing with "" also fails if the header
// is absent.
TEST_F(HttpClientTest, EmptyHeaderValueIsSentEmpty) {
    client.post(at("/svc"), {{"SOAPAction", ""}}, "body");
    EXPECT_EQ(server.request(0).header("SOAPAction"), "");
}

TEST_F(HttpClientTest, GetSendsAcceptAndNoBodyHeaders) {
    client.get(at("/TavrikWebservice.svc?wsdl"), {{"Accept", "*/*"}});
    const auto request = server.request(0);
    EXPECT_EQ(request.requestLine, "GET /TavrikWebservice.svc?wsdl HTTP/1.1");
    // ElementsAre demands exactly these names in this order, so a stray Content-Length or
    // Content-Type would show.
    EXPECT_THAT(request.headerNames(), ElementsAre("Host", "User-Agent", "Accept"));
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.body, "");
}

// Method, body length and headers of the POST must not carry over to the next request of the same
// client. Index 1 is the GET, the second request the server saw.
TEST_F(HttpClientTest, GetAfterPostOnTheSameClientIsAPlainGet) {
    post();
    client.get(at("/d"), {{"Accept", "*/*"}});
    const auto request = server.request(1);
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(request.header("Content-Length"));
    EXPECT_FALSE(request.header("SOAPAction"));
}

// libcurl keeps the body's address: posting from the same place again sends
// the bytes that stand there then, and a GET between does not stop the post.
TEST_F(HttpClientTest, BodyPostedAgainFromTheSamePlaceIsSentAsItStandsThen) {
    std::string body = "<a/>";
    post(body);
    // Changes one byte in place: address and length stay the same, so a client that took an
    // unchanged address for an unchanged body would send "<a/>" again.
    body[1] = 'b';
    post(body);
    client.get(at("/d"), {{"Accept", "*/*"}});
    post(body);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, "<a/>");
    EXPECT_EQ(requests[1].body, "<b/>");
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(requests[3].body, "<b/>");
}

// The four cases are a CR LF in the value, a bare LF in the value, a space in the name and an
// empty name. A line break let through would end the header early and start another one, here
// X-Injected.
TEST_F(HttpClientTest, HeaderWithLineBreakIsRefusedBeforeAnythingIsSent) {
    for (const HttpHeaders& headers :
         {HttpHeaders{{"SOAPAction", "\"a\"\r\nX-Injected: 1"}}, HttpHeaders{{"SOAPAction", "\"a\"\nX-Injected: 1"}},
          HttpHeaders{{"Bad Name", "v"}}, HttpHeaders{{"", "v"}}}) {
        EXPECT_THROW(client.post(at("/svc"), headers, "<x/>"), Error);
    }
    // The check must come before any connection is opened, not merely before the header is
    // written. The post that follows shows that a refusal leaves the client usable.
    EXPECT_EQ(server.connectionCount(), 0);
    post();
    EXPECT_FALSE(server.request(0).header("X-Injected"));
}

TEST_F(HttpClientTest, CredentialsAreSentOnlyWhenTheServerAsks) {
    HttpSettings settings = testSettings();
    settings.userName = "user";
    settings.password = "secret";
    HttpClient withCredentials(settings);
    // Only the first request gets the 401; the repeat with credentials finds the queue empty and
    // gets the usual 200.
    server.enqueue(ScriptedReply::answer(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"sms\""}}, ""));

    const auto response = withCredentials.post(at("/svc"), soapHeaders, "<x/>");

    // The caller makes one call and sees only the final status, while the server sees two
    // requests. The second carries the Base64 form of "user:secret" and must repeat the whole
    // body.
    EXPECT_EQ(response.status, 200);
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_FALSE(server.request(0).header("Authorization"));
    EXPECT_EQ(server.request(1).header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(server.request(1).body, "<x/>");
}

// --- What is read ---------------------------------------------------------

struct StatusCase {
    // Goes to the client verbatim; the test adds the line end and the headers.
    const char* statusLine;
    long status;
    const char* text;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages,
// which would otherwise show the struct as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << '"' << c.statusLine << '"'; }

class StatusLine : public HttpClientTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, GivesCodeAndTheTextAsReceived) {
    // The final false keeps the connection open after the reply, so the client has to end the body
    // by its Content-Length of 2, not by the closing.
    server.enqueue(ScriptedReply::raw(
        std::string(GetParam().statusLine) + "\r\nContent-Type: text/xml\r\nContent-Length: 2\r\n\r\nok", false));
    const auto response = post();
    EXPECT_EQ(response.status, GetParam().status);
    EXPECT_EQ(response.statusText, GetParam().text);
    EXPECT_EQ(response.body, "ok");
}

// A status line without a reason gives an empty text, not an error. In the last case the doubled
// space leaves the code inside the text, "201 Spaced", while the status is still 201.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusLine,
    ::testing::Values(StatusCase{"HTTP/1.1 404 Not Here", 404, "Not Here"}, StatusCase{"HTTP/1.1 200 OK", 200, "OK"},
                      StatusCase{"HTTP/1.1 500 Internal Server Error", 500, "Internal Server Error"},
                      StatusCase{"HTTP/1.1 503", 503, ""}, StatusCase{"HTTP/1.0 200 Fine", 200, "Fine"},
                      // A form libcurl reads its own way: its code is the one given.
                      StatusCase{"HTTP/1.1  201 Spaced", 201, "201 Spaced"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The statuses whose body the calls and the description fetch read: every
// edge of the successes, and 500 (a fault) beside its neighbours.
TEST(StatusRule, OnlyASuccessOr500CarriesAnAnswer) {
    const std::pair<long, bool> rows[] = {{0, false},   {100, false}, {199, false}, {200, true},  {201, true},
                                          {299, true},  {300, false}, {301, false}, {399, false}, {400, false},
                                          {499, false}, {500, true},  {501, false}, {599, false}};
    for (const auto& [status, carries] : rows) EXPECT_EQ(statusCarriesAnswer(status), carries) << status;
}

TEST_F(HttpClientTest, InterimContinueIsPassedOver) {
    server.enqueue(
        ScriptedReply::raw("HTTP/1.1 100 Continue\r\n\r\n"
                           "HTTP/1.1 200 Done\r\nContent-Type: text/xml\r\nContent-Length: 1\r\n\r\nx",
                           false));
    // Two header blocks arrive for one request, so whatever is gathered from the first must be
    // discarded when the second status line comes. Otherwise the text would be "Continue" in place
    // of "Done".
    const auto response = post();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.statusText, "Done");
    EXPECT_EQ(response.contentType, "text/xml");
}

TEST_F(HttpClientTest, RedirectIsReturnedNotFollowed) {
    // The target lies on the same server, so a followed redirect would show up as a second
    // request.
    server.enqueue(ScriptedReply::answer(302, "Found", {{"Location", server.url("/elsewhere")}}, ""));
    const auto response = post();
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.statusText, "Found");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpClientTest, CookiesAreNotKept) {
    server.enqueue(ScriptedReply::answer(200, "OK", {{"Set-Cookie", "session=1; Path=/"}}, ""));
    post();
    post();
    // Request 1 is the second post, the first one that could bring the cookie back; its path "/"
    // would cover "/svc".
    EXPECT_FALSE(server.request(1).header("Cookie"));
}

struct ContentTypeCase {
    std::vector<std::pair<std::string, std::string>> headers;
    // Without a value the header was absent; an empty string means it was sent with nothing in it.
    // The client must keep the two apart.
    std::optional<std::string> expected;
};

void PrintTo(const ContentTypeCase& c, std::ostream* os) {
    if (c.headers.empty()) *os << "no header";
    for (const auto& [name, value] : c.headers) *os << name << ": " << value << "; ";
}

class ContentType : public HttpClientTest, public ::testing::WithParamInterface<ContentTypeCase> {};

TEST_P(ContentType, IsTheValueAsReceivedOrNothing) {
    server.enqueue(ScriptedReply::answer(200, "OK", GetParam().headers, "<x/>"));
    EXPECT_EQ(post().contentType, GetParam().expected);
}

// The header's name is matched in any letter case while the value keeps its own, as "TEXT/HTML"
// shows. X-Content-Type guards against matching only the end of a name.
INSTANTIATE_TEST_SUITE_P(Table, ContentType,
                         ::testing::Values(ContentTypeCase{{}, std::nullopt},
                                           ContentTypeCase{{{"Content-Type", "text/xml; charset=utf-8"}},
                                                           "text/xml; charset=utf-8"},
                                           ContentTypeCase{{{"content-type", "TEXT/HTML"}}, "TEXT/HTML"},
                                           ContentTypeCase{{{"Content-Type", ""}}, ""},
                                           ContentTypeCase{{{"X-Content-Type", "text/plain"}}, std::nullopt}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(HttpClientTest, BodyIsReadWhole) {
    // 1 << 20 is 1,048,576 bytes, enough to arrive in many pieces. The distinct first and last
    // bytes reveal a lost or shifted end, and the default size limit must lie above this length.
    std::string big(1 << 20, 'z');
    big.front() = '<';
    big.back() = '>';
    server.enqueue(ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml"}}, big));
    EXPECT_EQ(post().body, big);
}

TEST_F(HttpClientTest, BodyFramedByChunksOrByClosingIsReadWhole) {
    // The chunks of 3 and 4 bytes make the 7 of "abcdefg", and the chunk of length 0 ends the body
    // with the connection still open. The reply after it has neither length nor chunks, so only
    // the closing marks its end.
    server.enqueue(
        ScriptedReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n",
                           false));
    server.enqueue(ScriptedReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end"));
    EXPECT_EQ(post().body, "abcdefg");
    EXPECT_EQ(post().body, "until the end");
}

TEST_F(HttpClientTest, ResponseReadIntoAKeptOneHoldsOnlyTheNewAnswer) {
    server.enqueue(ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml"}}, std::string(5000, 'a')));
    server.enqueue(ScriptedReply::answer(500, "Failed", {}, "b"));
    // The same object takes both answers. The second is shorter and has no Content-Type, so the
    // client must clear the old 5000 bytes and the old type, not just overwrite what the new
    // answer brings.
    HttpResponse kept;
    client.post(at("/svc"), soapHeaders, "<x/>", kept);
    EXPECT_EQ(kept.body.size(), 5000u);
    client.post(at("/svc"), soapHeaders, "<x/>", kept);
    EXPECT_EQ(kept.status, 500);
    EXPECT_EQ(kept.statusText, "Failed");
    EXPECT_EQ(kept.contentType, std::nullopt);
    EXPECT_EQ(kept.body, "b");
}

// --- The connection -------------------------------------------------------

TEST_F(HttpClientTest, ConsecutiveRequestsShareOneConnection) {
    post();
    post();
    client.get(at("/d"), {{"Accept", "*/*"}});
    EXPECT_EQ(server.connectionCount(), 1);
    // The server numbers its connections from 1 in the order they are opened, so 1 here means the
    // first was used throughout.
    for (const auto& request : server.requests()) EXPECT_EQ(request.connection, 1);
}

TEST_F(HttpClientTest, CloseConnectionMakesTheNextRequestOpenANewOne) {
    post();
    client.closeConnection();
    post();
    // Closing applies once: this post opens connection 2 and the next one stays on it. A client
    // that went on closing after each request would reach 3.
    post();
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.request(1).connection, 2);
    EXPECT_EQ(server.request(2).connection, 2);
}

TEST_F(HttpClientTest, MovedClientKeepsItsConnection) {
    post();
    // The open connection has to travel with the move. If the new object opened its own, the count
    // would be 2.
    HttpClient moved = std::move(client);
    moved.post(at("/svc"), soapHeaders, "<x/>");
    EXPECT_EQ(server.connectionCount(), 1);
}

// Two clients on one connection, as the description's fetch and the calls
// are: a request of the second goes out on the first's connection, with the
// second's own headers, unless the connection was opened with another login
// or trust, which the second must not inherit; then each turn closes the
// other's connection and opens one of its own. (A proxy counts the same
// way, but the loopback server keeps every client off proxies.)
TEST_F(HttpClientTest, ClientsSharingAConnectionTakeTurnsOnItWithTheirOwnSettings) {
    // The number is the count of connections after three requests, first client, second client,
    // first client. It is 1 when all share, and 3 when each change of client closes the connection
    // and opens another. The certificate file need not exist, because the address is plain HTTP
    // and only the difference in settings matters.
    const struct {
        const char* name;
        void (*change)(HttpSettings&);
        int connections;
    } cases[] = {
        {"the same settings", [](HttpSettings&) {}, 1},
        {"another user agent and time limits",
         [](HttpSettings& s) {
             s.userAgent = "Other Agent/2.0";
             s.stallTimeoutMs = 1000;
             s.deadlineMs = 2000;
         },
         1},
        {"a user name", [](HttpSettings& s) { s.userName = "demo"; }, 3},
        {"a password", [](HttpSettings& s) { s.password = "secret"; }, 3},
        {"trusted certificates", [](HttpSettings& s) { s.caFile = "/nonexistent/ca.pem"; }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case, so that counts and request indexes start afresh; the fixture's
        // own server and client stay idle.
        LoopbackServer peer;
        const Url address = requireHttpUrl(peer.url("/svc"));
        const auto shared = newHttpConnection();
        HttpClient first(testSettings(), shared);
        HttpSettings changed = testSettings();
        c.change(changed);
        HttpClient second(changed, shared);
        first.get(address, {{"Accept", "*/*"}});
        second.post(address, soapHeaders, "<x/>");
        first.get(address, {{"Accept", "*/*"}});
        EXPECT_EQ(peer.connectionCount(), c.connections);
        ASSERT_EQ(peer.requestCount(), 3u);
        // Requests 0 and 2 are the first client's. The one after the other client's POST must look
        // just like the one before it, with nothing left of the other's agent, method or headers.
        for (size_t i : {0, 2}) {
            EXPECT_EQ(peer.request(i).header("User-Agent"), "Test Agent/1.0");
            EXPECT_EQ(peer.request(i).header("Accept"), "*/*");
            EXPECT_EQ(peer.request(i).method, "GET");
        }
        EXPECT_EQ(peer.request(1).header("User-Agent"), changed.userAgent);
        EXPECT_FALSE(peer.request(1).header("Accept"));
        EXPECT_EQ(peer.request(1).body, "<x/>");
        // The last request travels on connection 1 when it is shared and on 3 when every turn
        // opened its own, so the number equals the expected count.
        EXPECT_EQ(peer.request(2).connection, c.connections);
    }
}

TEST_F(HttpClientTest, ASharedConnectionOutlivesAClientAndClosesForAll) {
    const auto shared = newHttpConnection();
    HttpClient second(testSettings(), shared);
    {
        // This client opens the connection and is destroyed at the end of the block, yet the
        // second client's post must still go out on connection 1.
        HttpClient first(testSettings(), shared);
        first.post(at("/svc"), soapHeaders, "<x/>");
    }
    second.post(at("/svc"), soapHeaders, "<y/>");
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.request(1).body, "<y/>");

    HttpClient third(testSettings(), shared);
    // The third client has sent nothing so far; closing through it still ends the connection that
    // the second was using, so the next post is on connection 2.
    third.closeConnection();
    second.post(at("/svc"), soapHeaders, "<z/>");
    EXPECT_EQ(server.request(2).connection, 2);
    // A failure on it closes it for every client too.
    server.enqueue(ScriptedReply::reset());
    EXPECT_THROW(third.post(at("/svc"), soapHeaders, "<x/>"), TransportFailure);
    second.post(at("/svc"), soapHeaders, "<w/>");
    // The request is taken from the end, and its connection is only required to be the newest and
    // above 2. The test thus does not fix how many requests or connections the failed post leaves
    // on record.
    const auto last = server.request(server.requestCount() - 1);
    EXPECT_EQ(last.body, "<w/>");
    EXPECT_GT(last.connection, 2);
    EXPECT_EQ(last.connection, server.connectionCount());
}

TEST_F(HttpClientTest, ServerClosingBetweenRequestsIsNotAFailure) {
    // The reply closes the connection afterwards but does not announce it with "Connection:
    // close". The client can only find out when it comes to use the connection again.
    server.enqueue(ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 0\r\n\r\n"));
    post();
    // The server has closed the connection before the next request; one that
    // closes while a request is on its way is a failure, never sent again.
    ASSERT_TRUE(server.waitForClosedConnections(1));
    // The wait above matters: a post sent before the closing had happened could be cut off on its
    // way and raise TransportFailure instead.
    EXPECT_EQ(post().status, 200);
    EXPECT_EQ(server.connectionCount(), 2);
}

// --- Failures -------------------------------------------------------------

struct FaultCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    ScriptedReply reply;
    // The libcurl error code that TransportFailure::number() must give.
    int number;
    // The whole description, where the client words it itself.
    std::string description;
};

// Limits of the test's own, small enough to meet quickly.
constexpr long kStallMs = 200;
// Five times the stall limit, so a silent server meets the stall limit first, and this one is
// reached only by an exchange that keeps moving.
constexpr long kDeadlineMs = 1000;
constexpr size_t kCap = 64 * 1024;

// The number is kCap written out, 64 * 1024 = 65536; changing one means changing the other.
const std::string kTooLarge = "Response body larger than the limit of 65536 bytes";

HttpSettings limitedSettings() {
    HttpSettings settings = testSettings();
    settings.stallTimeoutMs = kStallMs;
    settings.deadlineMs = kDeadlineMs;
    settings.maxBodyBytes = kCap;
    return settings;
}

// A reply whose body comes one byte every 50 ms.
ScriptedReply dripping(size_t bytes) {
    // The 50 ms between bytes stay well under the stall limit of 200 ms, so only the deadline can
    // end such a reply. 200 bytes take about 10 s, far past 1000 ms; 20 bytes take about 1 s.
    return ScriptedReply::drip(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n",
        std::string(bytes, 'd'), std::chrono::milliseconds(50));
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class TransportFault : public HttpClientTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Replaces the fixture's client before the test body runs; it has sent nothing yet, so no
    // connection is lost.
    TransportFault() { client = HttpClient(limitedSettings()); }
};

TEST_P(TransportFault, IsRaisedWithTheNumberAndClosesTheConnection) {
    // The first post opens the connection that the failure must not leave
    // behind; the second meets the fault on it.
    server.enqueue(ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml"}}, "<x/>"));
    // Served to the second post. The third finds the queue empty and gets the usual 200, which
    // shows that the client recovers by itself.
    server.enqueue(GetParam().reply);
    post();
    try {
        post();
        FAIL() << "no transport failure";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.number(), GetParam().number) << failure.what();
        const std::string description = failure.what();
        EXPECT_FALSE(description.empty());
        EXPECT_NE(description.back(), '\n');
        // An empty expectation stands for wording that is not the client's own; then the text is
        // only required to be non-empty and to end without a line break.
        if (!GetParam().description.empty()) {
            EXPECT_EQ(description, GetParam().description);
        }
    }
    EXPECT_EQ(post().status, 200);
    // Nothing was sent again behind the caller's back.
    EXPECT_EQ(server.requestCount(), 3u);
    // Request 1 met the fault and request 2 came after it. The later one must be on the newest
    // connection and not on the one that failed.
    EXPECT_EQ(server.request(2).connection, server.connectionCount());
    EXPECT_NE(server.request(2).connection, server.request(1).connection);
}

// The announced length is 65537, one byte over the cap. The chunk size "1000" is hexadecimal for
// 4096, so sixteen chunks reach exactly 65536 and the next one goes over; the blocks sent until
// closing add up the same way. Neither of these two replies states a total, so the client has to
// count as it reads.
INSTANTIATE_TEST_SUITE_P(
    Table, TransportFault,
    ::testing::Values(
        FaultCase{"MidBodyClose", ScriptedReply::closeMidBody(std::string(4096, 'x')), CURLE_PARTIAL_FILE, ""},
        FaultCase{"Reset", ScriptedReply::reset(), CURLE_RECV_ERROR, ""},
        FaultCase{"Stall", ScriptedReply::stall(), CURLE_OPERATION_TIMEDOUT,
                  "Operation timed out: no data transferred for 200 milliseconds"},
        FaultCase{"NotHttp", ScriptedReply::raw("SSH-2.0-nothing\r\n"), CURLE_UNSUPPORTED_PROTOCOL, ""},
        // Never a stall, but far longer than the deadline.
        FaultCase{"DripPastTheDeadline", dripping(200), CURLE_OPERATION_TIMEDOUT,
                  "Operation timed out: the exchange did not end within 1000 milliseconds"},
        // Refused on the announcement alone: the body never comes, so
        // waiting for it would end in a stall instead.
        FaultCase{"LengthOverTheCap",
                  ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                         std::to_string(kCap + 1) + "\r\n\r\n",
                                     false),
                  CURLE_FILESIZE_EXCEEDED, kTooLarge},
        FaultCase{"EndlessChunks",
                  ScriptedReply::endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                         "1000\r\n" + std::string(4096, 'c') + "\r\n"),
                  CURLE_FILESIZE_EXCEEDED, kTooLarge},
        FaultCase{"EndlessUntilClose",
                  ScriptedReply::endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::string(4096, 'e')),
                  CURLE_FILESIZE_EXCEEDED, kTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

// The deadline holds for each exchange, not for the client's life, and a
// body exactly at the cap is read whole, however it is framed.
TEST_F(HttpClientTest, SlowExchangesWithinTheDeadlineAndBodiesAtTheCapAreRead) {
    HttpSettings settings = limitedSettings();
    // A dripped reply of 20 bytes takes about 1 s, which the usual test deadline of 1000 ms would
    // cut off.
    settings.deadlineMs = 2000;
    client = HttpClient(settings);
    const std::string atCap(kCap, 'a');
    // Each about half the deadline, together past it.
    for (int i = 0; i < 2; ++i) server.enqueue(dripping(20));
    server.enqueue(ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml"}}, atCap));
    // 8000 is hexadecimal for 32768, half the cap, so two chunks fill it exactly. The body is one
    // repeated letter, which is why sending its first half twice equals the whole.
    server.enqueue(ScriptedReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000\r\n" +
                                          atCap.substr(0, kCap / 2) + "\r\n8000\r\n" + atCap.substr(0, kCap / 2) +
                                          "\r\n0\r\n\r\n",
                                      false));
    // With no length given, the client learns only at the closing that nothing follows byte 65536,
    // so it must not refuse on reaching the cap, only on passing it.
    server.enqueue(ScriptedReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + atCap));

    EXPECT_EQ(post().body, std::string(20, 'd'));
    EXPECT_EQ(post().body, std::string(20, 'd'));
    EXPECT_EQ(post().body, atCap);
    EXPECT_EQ(post().body, atCap);
    EXPECT_EQ(post().body, atCap);
}

TEST(HttpClientConnect, RefusedConnectionIsATransportFailure) {
    HttpClient client(testSettings());
    // Nothing listens on this port, so the connection is refused at once and the test does not
    // depend on a time limit.
    const Url url = requireHttpUrl("http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/svc");
    try {
        client.post(url, soapHeaders, "<x/>");
        FAIL() << "no transport failure";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.number(), CURLE_COULDNT_CONNECT);
        // The message must name the host, so that a user can tell which address could not be
        // reached.
        EXPECT_THAT(failure.what(), ::testing::HasSubstr("127.0.0.1"));
    }
}

}  // namespace
}  // namespace tavrik
