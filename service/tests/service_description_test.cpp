// Description mode of the invoker: the service description is fetched from a
// loopback server (or read from a local file) and gives each call its
// operation namespace, SOAPAction and address.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "error_cases.h"
#include "loopback_server.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/invoker.h"
#include "tavrik/settings.h"
#include "tls_loopback_server.h"

namespace tavrik {
namespace {

using test::LoopbackServer;
using test::ScriptedReply;

// registeredAction joins this directly to the contract name with nothing between them, so whatever
// separator belongs there has to be the last character of the setting.
const std::string kNs = settings::serviceNamespace;
const std::string kService = "TavrikWebservice";
const std::string kPort = "BasicHttpBinding_ITavrikWebservice";
// Ends in a slash because fixture() appends names as they are, including those with a folder such
// as "parts/chain_binding.wsdl".
const std::string kData = std::string(TAVRIK_TEST_DATA) + "/wsdl/";

// Opened in binary mode so that line breaks come through unchanged; the wire hook test compares a
// served fixture byte for byte. A missing file throws with its path, since an empty body would
// look like a loader error instead.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match at each new position and the loop
// would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Uses the same content type for faults, error pages and descriptions, so in these tests the
// status and the body make the difference.
ScriptedReply xmlReply(int status, const std::string& reason, const std::string& body) {
    return ScriptedReply::answer(status, reason, {{"Content-Type", "text/xml; charset=utf-8"}}, body);
}

// The action a call carries when no description supplies one. The quotes are part of the header
// value. The fixtures use actions starting with "urn:description/", so a test can tell from the
// header which source was used.
std::string registeredAction(const std::string& operation) {
    return "\"" + kNs + "ITavrikWebservice/" + operation + "\"";
}

// The text around a failure to load the main description. The location appears as it was set, and
// the two spaces before "Error" are part of the message. Callers that need only the opening part
// cut off the final bracket.
std::string wrapped(const std::string& location, const std::string& inner) {
    return "Unable to load WSDL File/Location: " + location + ".  Error [" + inner + "]";
}

// Service and port are quoted exactly as set, with any prefix kept, and the message stands alone:
// the description did load, so it is not put inside the wrapped() text.
std::string endpointError(const std::string& service, const std::string& port, const std::string& location) {
    return "Unable to retrieve the URL endpoint for Service/Port '" + service + "'/'" + port + "' from WSDL '" +
           location + "'";
}

// Each test gets its own server, invoker and service. Replies are queued on the server, the
// invoker is pointed at a description, and a service call then sets off the load; the server's
// record of requests shows what was fetched and what was posted.
class DescriptionTest : public ::testing::Test {
protected:
    // Runs before each test, so registration is repeated when several tests share a process. The
    // credentials end up in the body of each call, where some tests look for them.
    void SetUp() override {
        RegisterTavrikWebservice();
        security.SetUsername("demo");
        security.SetPassword("secret");
    }

    // A fixture file with the loopback addresses filled in.
    std::string fixture(const std::string& name, const std::string& endpointBase = {}) const {
        std::string text = readFile(kData + name);
        // An empty base means this fixture's own server. Another base lets the description come
        // from one server while it sends the calls to a second one.
        replaceAll(text, "@ENDPOINT@", endpointBase.empty() ? base : endpointBase);
        replaceAll(text, "@LOCATION@", location);
        return text;
    }

    // Replies are handed out in the order they are queued, so documents must be queued in the
    // order the loader asks for them. Calls with no queued reply get the server's default, which
    // is why most tests script only the fetches.
    void serve(const std::string& name) { server.enqueue(xmlReply(200, "OK", fixture(name))); }

    // The location has to be set first: setting it clears the service and port names, so names set
    // earlier would be lost.
    void useDescription(const std::string& at, const std::string& service = kService, const std::string& port = kPort) {
        invoker.setDescriptionLocation(at);
        invoker.setServiceName(service);
        invoker.setPortName(port);
    }

    // Setting a location fetches nothing, so a real call is needed to bring a load error to light.
    // GetCredit stands in for the others here.
    std::string errorOfCredit() {
        return messageOf([&] { service.GetCredit(&security); });
    }

    // "METHOD target" of every request the server received.
    std::vector<std::string> targets() const {
        // Listed in the order of arrival. The method is kept beside the target so that a fetch
        // cannot be mistaken for a call.
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
        return out;
    }

    // Declaration order matters from here on: base reads the server's port, location is built from
    // base, and service is constructed on invoker. Destruction runs the other way, so the invoker
    // is gone before the server it talks to.
    LoopbackServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string location = base + "/TavrikWebservice.svc?wsdl";
    Invoker invoker;
    ITavrikWebservice service{invoker};
    AuthenticationModel security;
};

using Targets = std::vector<std::string>;

// Follows one load and two calls through the server's record: index 0 is the fetch, 1 and 2 are
// the posts.
TEST_F(DescriptionTest, TheFirstCallFetchesTheDescriptionAndLaterCallsOnlyPost) {
    useDescription(location);
    // Checked before anything is queued: setting the location and the names must not touch the
    // network.
    EXPECT_EQ(server.requestCount(), 0u);
    serve("single.wsdl");
    service.GetCredit(&security);
    service.GetCredit(&security);
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "POST /svc/basic", "POST /svc/basic"}));

    const auto fetch = server.request(0);
    EXPECT_EQ(fetch.requestLine, "GET /TavrikWebservice.svc?wsdl HTTP/1.1");
    EXPECT_EQ(fetch.header("Accept"), "*/*");
    EXPECT_EQ(fetch.header("User-Agent"), std::string(settings::userAgent));
    // The fetch is a plain GET without a body, so headers that describe a SOAP request must not
    // leak into it from the call that triggered it.
    EXPECT_FALSE(fetch.header("SOAPAction"));
    EXPECT_FALSE(fetch.header("Content-Type"));
    EXPECT_EQ(fetch.body, "");

    const auto post = server.request(1);
    // The action comes from the description; registeredAction("GetCredit") would give a different
    // value.
    EXPECT_EQ(post.header("SOAPAction"), "\"urn:description/GetCredit\"");
    // The operation element keeps the registered namespace, although the target namespace of
    // single.wsdl is urn:tavrik:description. Only a namespace given for the input body replaces
    // it, as body_namespace.wsdl shows.
    EXPECT_NE(post.body.find("<GetCredit xmlns=\"" + kNs + "\">"), std::string::npos);
    // The calls go out on the connection the fetch opened, and keep it.
    EXPECT_EQ(post.connection, fetch.connection);
    EXPECT_EQ(server.request(2).connection, post.connection);
    EXPECT_EQ(server.connectionCount(), 1);
    // Once the description is loaded, address() reports the described endpoint.
    EXPECT_EQ(invoker.address(), base + "/svc/basic");
}

// Each side keeps its own settings on the connection they share: the fetch
// its Accept and the built-in User-Agent, the call the invoker's.
TEST_F(DescriptionTest, TheFetchAndTheCallShareAConnectionEachWithItsOwnHeaders) {
    // A value unlike the built-in one, so that the two requests on the shared connection can be
    // told apart by their User-Agent.
    invoker.setUserAgent("Caller/2.0");
    invoker.setHttpUserName("demo");
    invoker.setHttpPassword("secret");
    useDescription(location);
    serve("single.wsdl");
    service.GetCredit(&security);
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.connectionCount(), 1);
    const auto fetch = server.request(0), call = server.request(1);
    EXPECT_EQ(fetch.header("User-Agent"), std::string(settings::userAgent));
    EXPECT_EQ(fetch.header("Accept"), "*/*");
    EXPECT_EQ(call.header("User-Agent"), "Caller/2.0");
    EXPECT_FALSE(call.header("Accept"));
    EXPECT_EQ(call.header("SOAPAction"), "\"urn:description/GetCredit\"");

    // A failed exchange closes the shared connection; the next call opens
    // a new one.
    server.enqueue(xmlReply(503, "Service Unavailable", ""));
    // The requests so far are the fetch, a successful post and this failed one, at indexes 0 to 2.
    // The post after it is therefore index 3. Connections are numbered from 1, so it has to report
    // connection 2.
    EXPECT_THROW(service.GetCredit(&security), HttpError);
    service.GetCredit(&security);
    EXPECT_EQ(server.request(3).connection, 2);
    EXPECT_EQ(server.connectionCount(), 2);
}

// A description on another server than the service: each has its own
// connection, and the call's stays for the next call.
TEST_F(DescriptionTest, ADescriptionElsewhereGivesTheCallsAConnectionOfTheirOwn) {
    LoopbackServer elsewhere;
    // fixture() fills in the address of the main server, not of this one, so the calls leave for a
    // different host and port than the fetch.
    elsewhere.enqueue(xmlReply(200, "OK", fixture("single.wsdl")));
    useDescription(elsewhere.url("/TavrikWebservice.svc?wsdl"));
    service.GetCredit(&security);
    service.GetCredit(&security);
    EXPECT_EQ(elsewhere.connectionCount(), 1);
    EXPECT_EQ(server.connectionCount(), 1);
    // Both requests here are posts; the fetch was counted by the other server.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(DescriptionTest, WireHooksSeeEveryExchangeTheFetchIncludedAsOnTheWire) {
    // The hooks receive views, so the text is copied into strings to be compared after the call
    // has returned.
    std::vector<std::pair<std::string, std::string>> sent, received;
    invoker.setWireHooks([&](std::string_view head, std::string_view body) { sent.emplace_back(head, body); },
                         [&](std::string_view head, std::string_view body) { received.emplace_back(head, body); });
    useDescription(location);
    serve("single.wsdl");
    // Scripted instead of left to the default so that the result of 7 can be checked both as the
    // return value and in the bytes the hook saw.
    server.enqueue(xmlReply(200, "OK",
                            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                            "<GetCreditResponse xmlns=\"" +
                                kNs +
                                "\"><GetCreditResult>7</GetCreditResult>"
                                "</GetCreditResponse></s:Body></s:Envelope>"));
    EXPECT_EQ(service.GetCredit(&security), 7);

    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(received.size(), 2u);
    // The heads are the bytes the server read and sent, line breaks included.
    const auto fetch = server.request(0), post = server.request(1);
    // raw holds the whole request. A GET has no body, so its head alone must equal it; for the
    // post below, head and body have to be joined first.
    EXPECT_EQ(sent[0].first, fetch.raw);
    EXPECT_EQ(sent[0].second, "");
    EXPECT_EQ(sent[1].first + sent[1].second, post.raw);
    // The hook gets the body as sent, password included; nothing is masked on the way.
    EXPECT_NE(sent[1].second.find("<Password>secret</Password>"), std::string::npos);
    // rfind with position 0 tries only the start of the string, so this is a prefix test. The same
    // idiom is used for the error messages below.
    EXPECT_EQ(received[0].first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(received[0].second, fixture("single.wsdl"));
    EXPECT_NE(received[1].first.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
    // The blank line that ends the headers belongs to the head, so head and body put together give
    // the full message without anything added.
    EXPECT_EQ(received[1].first.substr(received[1].first.size() - 4), "\r\n\r\n");
    EXPECT_NE(received[1].second.find("<GetCreditResult>7</GetCreditResult>"), std::string::npos);
}

// Each case fails the first load in its own way, then queues a good description and repeats the
// call with the settings untouched. A failed load must leave nothing behind that blocks the second
// one.
TEST_F(DescriptionTest, AFailedLoadIsWrappedPostsNothingAndTheNextCallLoadsAgain) {
    struct Case {
        const char* what;
        ScriptedReply reply;
        std::string inner;  // "@AT@" stands for the location; for the parser, only the line and its source
    };
    const Case cases[] = {
        {"status 404", xmlReply(404, "Not Found Here", "<html/>"), "Not Found Here (404) - '@AT@'"},
        {"status 302", xmlReply(302, "Found", fixture("single.wsdl")), "Found (302) - '@AT@'"},
        {"zero bytes", xmlReply(200, "OK", ""), "Empty document"},
        {"not well-formed", xmlReply(200, "OK", "<definitions>\n  <port></service>\n</definitions>\n"),
         "\r\nLine: 2\r\n  <port></service>"},
        // Under the test's own deadline and body cap, set below.
        {"a byte every 100 ms",
         ScriptedReply::drip("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n", std::string(400, ' '),
                             std::chrono::milliseconds(100)),
         "Operation timed out: the exchange did not end within 1000 milliseconds - URL:@AT@ - SOAPAction:\"\""},
        {"a length over the cap",
         ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n<definitions/>", false),
         "Response body larger than the limit of 65536 bytes - URL:@AT@ - SOAPAction:\"\""},
        {"an endless body",
         ScriptedReply::endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<definitions>", std::string(4096, ' ')),
         "Response body larger than the limit of 65536 bytes - URL:@AT@ - SOAPAction:\"\""},
    };
    // Limits the exchange as a whole, not the gap between bytes. The dripped body has 400 bytes at
    // 100 ms each, about 40 seconds, and data keeps arriving, so a timeout on silence alone would
    // not end it.
    invoker.setExchangeDeadline(1000);
    // 65536 bytes. One case announces 65537 but sends only a short element, so it must be refused
    // by its header. The endless case announces no length, so there the bytes have to be counted
    // as they arrive.
    invoker.setMaxBodyBytes(64 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case starts the request count at zero and keeps leftover replies
        // or connections of one case out of the next.
        LoopbackServer fresh;
        const std::string at = fresh.url("/TavrikWebservice.svc?wsdl");
        useDescription(at);
        fresh.enqueue(c.reply);
        const std::string message = errorOfCredit();
        std::string inner = c.inner;
        replaceAll(inner, "@AT@", at);
        // A leading line break marks the case whose reason comes from the XML parser. That wording
        // is not fixed here, so only the start and the end of the message are compared.
        if (inner.rfind("\r\n", 0) == 0) {
            // wrapped() with an empty reason ends in "Error []"; dropping the last character
            // leaves the part up to and including the opening bracket.
            const std::string start = wrapped(at, "").substr(0, wrapped(at, "").size() - 1);
            EXPECT_EQ(message.rfind(start, 0), 0u) << message;
            // The one extra character is the closing bracket. A message longer than start, inner
            // and bracket together must have some text between them, which is the parser's reason.
            ASSERT_GT(message.size(), start.size() + inner.size() + 1) << "the parser gives a reason";
            EXPECT_EQ(message.substr(message.size() - inner.size() - 1), inner + "]");
        } else {
            EXPECT_EQ(message, wrapped(at, inner));
        }
        // The failed fetch is the only request: no post followed it, and the loader did not try
        // again by itself.
        ASSERT_EQ(fresh.requestCount(), 1u);

        std::string description = fixture("single.wsdl");
        // The fixture was filled in with the main server's address. It is changed to this
        // server's, so that the post is recorded in the same list as the two fetches.
        replaceAll(description, base, "http://127.0.0.1:" + std::to_string(fresh.port()));
        fresh.enqueue(xmlReply(200, "OK", description));
        service.GetCredit(&security);
        std::vector<std::string> seen;
        for (const auto& r : fresh.requests()) seen.push_back(r.method + " " + r.target);
        EXPECT_EQ(seen,
                  (Targets{"GET /TavrikWebservice.svc?wsdl", "GET /TavrikWebservice.svc?wsdl", "POST /svc/basic"}));
    }
}

// Covers two failures without an HTTP answer: a port nobody listens on, and a URL that is rejected
// as such.
TEST_F(DescriptionTest, AnUnreachableOrInvalidLocationFailsTheLoadEveryCall) {
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/TavrikWebservice.svc?wsdl";
    useDescription(unreachable);
    for (int call = 0; call < 2; ++call) {
        const std::string message = errorOfCredit();
        // The failed exchange is described like any other, and the action is empty because a fetch
        // has none. The text before this tail depends on the system and is not compared.
        const std::string tail = " - URL:" + unreachable + " - SOAPAction:\"\"]";
        EXPECT_EQ(message.rfind("Unable to load WSDL File/Location: " + unreachable + ".  Error [", 0), 0u) << message;
        // The closing bracket is counted both in wrapped() and in the tail, hence the minus one.
        // Being strictly longer than that proves that a reason stands between the opening bracket
        // and the tail.
        ASSERT_GT(message.size(), wrapped(unreachable, "").size() + tail.size() - 1);
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    }

    const std::string invalid = "http://bad host/TavrikWebservice.svc?wsdl";
    useDescription(invalid);
    EXPECT_EQ(errorOfCredit(),
              wrapped(invalid, "Invalid url '" + invalid + "' - only supports 'http' and 'https' schemes"));
}

// These answers pass as loaded documents, so the error is not wrapped and names no location. Even
// a status of 500 counts as loaded when its body is XML, unlike the 404 and 302 answers in the
// test of failed loads.
TEST_F(DescriptionTest, XmlOfAnotherKindLoadsButNoCallIsSupported) {
    struct Case {
        const char* what;
        ScriptedReply reply;
    };
    const Case cases[] = {
        {"a fault with status 500",
         xmlReply(500, "Internal Server Error",
                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
                  "<faultcode>s:Server</faultcode><faultstring>down</faultstring></s:Fault></s:Body></s:Envelope>")},
        {"a root other than definitions", xmlReply(200, "OK", fixture("not_definitions.wsdl"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer fresh;
        useDescription(fresh.url("/TavrikWebservice.svc?wsdl"));
        fresh.enqueue(c.reply);
        EXPECT_EQ(errorOfCredit(), "Interface not supported");
        EXPECT_EQ(messageOf([&] { service.GetDiscountCredit(&security); }), "Interface not supported");
        // Two different calls, one request: the useless document is kept and not fetched again,
        // and neither call was posted.
        EXPECT_EQ(fresh.requestCount(), 1u);
    }
}

TEST_F(DescriptionTest, RequestsGoToTheDescribedAddressNotTheLocationsHost) {
    LoopbackServer endpoint;
    // Names the host as localhost while the description says 127.0.0.1. The Host header of the
    // post then shows which of the two the address was taken from.
    const std::string at = "http://localhost:" + std::to_string(server.port()) + "/TavrikWebservice.svc?wsdl";
    useDescription(at);
    server.enqueue(xmlReply(200, "OK", fixture("single.wsdl", "http://127.0.0.1:" + std::to_string(endpoint.port()))));
    service.GetCredit(&security);
    // The server that delivered the description sees no post at all.
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl"}));
    ASSERT_EQ(endpoint.requestCount(), 1u);
    EXPECT_EQ(endpoint.request(0).requestLine, "POST /svc/basic HTTP/1.1");
    EXPECT_EQ(endpoint.request(0).header("Host"), "127.0.0.1:" + std::to_string(endpoint.port()));
}

TEST_F(DescriptionTest, SettingTheLocationAgainDiscardsTheDescription) {
    useDescription(location);
    serve("single.wsdl");
    service.GetCredit(&security);

    // The same value as before still counts as a change: names, address and loaded description are
    // all dropped. This is how a caller forces a reload.
    invoker.setDescriptionLocation(location);
    EXPECT_EQ(invoker.serviceName(), "");
    EXPECT_EQ(invoker.portName(), "");
    EXPECT_EQ(invoker.address(), "");
    invoker.setServiceName(kService);
    invoker.setPortName(kPort);
    serve("single.wsdl");
    service.GetCredit(&security);
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "POST /svc/basic", "GET /TavrikWebservice.svc?wsdl",
                                  "POST /svc/basic"}));
}

// The two ways of addressing a service exclude each other, and the one set last wins.
TEST_F(DescriptionTest, AFixedAddressEndsDescriptionMode) {
    useDescription(location);
    serve("single.wsdl");
    service.GetCredit(&security);

    invoker.setAddress(base + "/fixed");
    EXPECT_EQ(invoker.descriptionLocation(), "");
    EXPECT_EQ(invoker.serviceName(), "");
    // With the description gone its action is gone too, so this call must carry the registered
    // one, although the same operation used the described action a moment ago.
    service.GetCredit(&security);
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "POST /svc/basic", "POST /fixed"}));
    EXPECT_EQ(server.request(2).header("SOAPAction"), registeredAction("GetCredit"));

    // An empty location afterwards leaves the address in place.
    invoker.setDescriptionLocation("");
    service.GetCredit(&security);
    EXPECT_EQ(server.request(3).target, "/fixed");
}

TEST_F(DescriptionTest, TheLocationIsFetchedTrimmedAndNamedAsSet) {
    // Padding on both sides, with a tab and a line break among the spaces, as text pasted into a
    // setting may have.
    const std::string padded = " \t" + location + "  \r\n";
    useDescription(padded);
    server.enqueue(xmlReply(404, "Not Found", ""));
    // The two places in the message differ on purpose: the outer one repeats the setting with its
    // padding, the inner one gives the trimmed URL that was requested.
    EXPECT_EQ(errorOfCredit(), wrapped(padded, "Not Found (404) - '" + location + "'"));
    serve("single.wsdl");
    service.GetCredit(&security);
    EXPECT_EQ(targets(),
              (Targets{"GET /TavrikWebservice.svc?wsdl", "GET /TavrikWebservice.svc?wsdl", "POST /svc/basic"}));
}

TEST_F(DescriptionTest, AnUpperCaseSchemeIsFetchedOverHttp) {
    // The scheme must be recognised whatever its letter case, or the setting would not be taken
    // for a URL and no GET would reach the server.
    useDescription("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/TavrikWebservice.svc?wsdl");
    serve("single.wsdl");
    service.GetCredit(&security);
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "POST /svc/basic"}));
}

TEST_F(DescriptionTest, LocalFilesAreReadWholeWithTheirImportsBesideThem) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tavrik_local_wsdl";
    std::filesystem::create_directories(folder);
    // All files are written before the first call, with the server's address filled in, so that
    // the posts can be observed although the descriptions come from disk.
    for (const char* name : {"single.wsdl", "local_import_root.wsdl", "import_part.wsdl"})
        std::ofstream(folder / name, std::ios::binary) << fixture(name);

    useDescription((folder / "single.wsdl").string());
    service.GetCredit(&security);
    // A bare file name imported by a local file is looked for in its folder,
    // not in the working directory.
    useDescription((folder / "local_import_root.wsdl").string());
    service.GetCredit(&security);
    // Only the posts reach the server, which shows that neither the files nor the import went over
    // HTTP.
    EXPECT_EQ(targets(), (Targets{"POST /svc/basic", "POST /svc/basic"}));
    // Removed only after the calls: the files are read during a call, not when the location is
    // set.
    std::filesystem::remove_all(folder);

    const std::string missing = "no_such_folder/missing.wsdl";
    useDescription(missing);
    // A relative path is resolved against the working directory. The inner message gives the
    // resolved path and the outer one repeats the setting.
    const std::string full = (std::filesystem::current_path() / missing).string();
    EXPECT_EQ(errorOfCredit(), wrapped(missing, "Cannot open file \"" + full + "\". " + std::strerror(ENOENT)));
}

TEST_F(DescriptionTest, ALocalFileOverTheBodyCapIsRefused) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tavrik_large_wsdl";
    std::filesystem::create_directories(folder);
    const std::string large = (folder / "large.wsdl").string();
    // One byte over the cap of 65536. Together with the file exactly at the cap below, it pins
    // down that the limit itself is still allowed.
    std::ofstream(large) << std::string(64 * 1024 + 1, ' ');
    invoker.setMaxBodyBytes(64 * 1024);
    // A file exactly at the cap is read (and fails only as a description).
    const std::string atCap = (folder / "at_cap.wsdl").string();
    std::ofstream(atCap) << std::string(64 * 1024, ' ');
    useDescription(atCap);
    // Spaces alone are no XML document, so this load fails too; what matters is that it does not
    // fail because of its size.
    EXPECT_EQ(errorOfCredit().find("larger than the limit"), std::string::npos);
    useDescription(large);
    EXPECT_EQ(errorOfCredit(), wrapped(large, "File \"" + large + "\" larger than the limit of 65536 bytes"));
    std::filesystem::remove_all(folder);
}

// A FIFO without a writer would hold the call (and the window) in open() for
// ever, and a device may never end: only a regular file is read, and the
// others are refused at once, posting nothing.
TEST_F(DescriptionTest, ALocalDescriptionThatIsNoRegularFileIsRefusedAtOnce) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tavrik_fifo_wsdl";
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "description.fifo").string();
    // A FIFO left by an interrupted run would make mkfifo fail because the name exists. Removing a
    // name that is not there does no harm.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A directory is reported with the system's own text for EISDIR, while the FIFO and the device
    // share the fixed reason.
    const struct {
        std::string path, reason;
    } cases[] = {
        {fifo, "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {folder.string(), std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        useDescription(c.path);
        EXPECT_EQ(errorOfCredit(), wrapped(c.path, "Cannot open file \"" + c.path + "\". " + c.reason));
    }
    EXPECT_EQ(server.requestCount(), 0u);
    std::filesystem::remove_all(folder);
}

TEST_F(DescriptionTest, AnImportWithARelativeLocationIsFetchedOnceItIsNeeded) {
    useDescription(location);
    serve("import_root.wsdl");
    serve("import_part.wsdl");
    service.GetCredit(&security);
    service.GetCredit(&security);
    // The relative location replaces the last path segment and the query of the importing URL:
    // import_part.wsdl seen from /TavrikWebservice.svc?wsdl becomes /import_part.wsdl. The second
    // call posts without fetching either document again.
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "GET /import_part.wsdl", "POST /svc/basic",
                                  "POST /svc/basic"}));
    EXPECT_EQ(server.request(2).header("SOAPAction"), "\"urn:description/GetCredit\"");
}

TEST_F(DescriptionTest, AChainOfImportsIsFollowedRelativeToEachImporter) {
    useDescription(location);
    // Queued in the order of the chain: root, binding, service. The third is requested under
    // /parts/ because its importer lies there; resolved against the root, it would be asked for at
    // the top level.
    serve("chain_root.wsdl");
    serve("parts/chain_binding.wsdl");
    serve("parts/chain_service.wsdl");
    service.GetCredit(&security);
    service.GetCredit(&security);
    // The last document imports the first again, which is not fetched twice.
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "GET /parts/chain_binding.wsdl",
                                  "GET /parts/chain_service.wsdl", "POST /svc/basic", "POST /svc/basic"}));
    EXPECT_EQ(server.request(3).header("SOAPAction"), "\"urn:description/GetCredit\"");
}

TEST_F(DescriptionTest, SchemaImportsAreNeverFetchedAndImportedSchemasNeverSearched) {
    useDescription(location);
    serve("schema_import_root.wsdl");
    // Set as the default and not queued, so that any number of requests for the schema would be
    // answered. A needless second fetch then shows up in the count instead of ending in an
    // unrelated error.
    server.setDefaultReply(xmlReply(200, "OK", fixture("schema_part.xsd")));
    const std::string notFound = endpointError(kService, kPort, location);
    EXPECT_EQ(errorOfCredit(), notFound);
    // Takes a new copy of the request list each time, so the same lambda can be used after the
    // first and after the second call.
    const auto fetchesOfSchema = [&] {
        const auto all = targets();
        return std::count(all.begin(), all.end(), "GET /schema_part.xsd");
    };
    EXPECT_EQ(fetchesOfSchema(), 1);
    // The imports, once loaded, are kept even though nothing was found in them.
    EXPECT_EQ(errorOfCredit(), notFound);
    EXPECT_EQ(fetchesOfSchema(), 1);
    // Also rules out posts and fetches of any other document.
    for (const auto& target : targets())
        EXPECT_TRUE(target == "GET /TavrikWebservice.svc?wsdl" || target == "GET /schema_part.xsd") << target;
}

TEST_F(DescriptionTest, AFailedImportIsNotWrappedAndFailsEveryCallTheSameWay) {
    useDescription(location);
    serve("import_root.wsdl");
    // The root is queued once and everything after it gets a 404, so both attempts at the import
    // fail in the same way.
    server.setDefaultReply(xmlReply(404, "Not Found", ""));
    const std::string notFound = "Not Found (404) - '" + base + "/import_part.wsdl'";
    EXPECT_EQ(errorOfCredit(), notFound);
    // Nothing of the failed load is kept: the next call fetches the import
    // again (the description itself stays loaded) and fails again.
    EXPECT_EQ(errorOfCredit(), notFound);
    // The root is fetched once and the import twice. A failed import does not discard the document
    // that named it, unlike a failed main load, which starts over.
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "GET /import_part.wsdl", "GET /import_part.wsdl"}));
}

// A description whose port names a binding that no document holds, with
// `count` imported definitions documents beside it.
std::string descriptionWithImports(int count, const std::string& endpointBase) {
    std::string imports;
    // Numbered from zero: a count of 3 gives part0.wsdl to part2.wsdl.
    for (int i = 0; i < count; ++i)
        imports +=
            "<wsdl:import namespace=\"urn:tavrik:description\" location=\"part" + std::to_string(i) + ".wsdl\"/>";
    // The service, port and address are complete, so a call has somewhere to go. Only the binding
    // is missing, which makes the loader go through the imports in search of it.
    return "<wsdl:definitions targetNamespace=\"urn:tavrik:description\" "
           "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
           "xmlns:tns=\"urn:tavrik:description\">" +
           imports +
           "<wsdl:service name=\"TavrikWebservice\"><wsdl:port name=\"BasicHttpBinding_ITavrikWebservice\" "
           "binding=\"tns:Missing\"><soap:address location=\"" +
           endpointBase + "/svc/basic\"/></wsdl:port></wsdl:service></wsdl:definitions>";
}

// A valid document with the namespace the imports ask for but nothing in it, so the search has to
// move on to the next import.
const std::string kEmptyDefinitions =
    "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" targetNamespace=\"urn:tavrik:description\"/>";

TEST_F(DescriptionTest, ImportsWhereNothingIsFoundAreFetchedOnceForAllCalls) {
    useDescription(location);
    server.enqueue(xmlReply(200, "OK", descriptionWithImports(3, base)));
    // One reply for each import. If an import were fetched again, it would use up a reply meant
    // for a call, and the list of targets would differ.
    for (int i = 0; i < 3; ++i) server.enqueue(xmlReply(200, "OK", kEmptyDefinitions));
    // The calls are answered with the server's default, an empty envelope.
    for (int call = 0; call < 3; ++call) service.GetCredit(&security);
    EXPECT_EQ(targets(), (Targets{"GET /TavrikWebservice.svc?wsdl", "GET /part0.wsdl", "GET /part1.wsdl",
                                  "GET /part2.wsdl", "POST /svc/basic", "POST /svc/basic", "POST /svc/basic"}));
    // No binding operation anywhere: the registered action is sent.
    EXPECT_EQ(server.request(6).header("SOAPAction"), registeredAction("GetCredit"));
}

TEST_F(DescriptionTest, TooManyImportsFailEveryCallTheSameWay) {
    useDescription(location);
    // One import more than the limit: part0 to part63 are the 64 that may be followed, and part64
    // is the one refused.
    server.enqueue(xmlReply(200, "OK", descriptionWithImports(65, base)));
    server.setDefaultReply(xmlReply(200, "OK", kEmptyDefinitions));
    const std::string tooMany = "More than 64 imported documents; not following " + base + "/part64.wsdl";
    EXPECT_EQ(errorOfCredit(), tooMany);
    // The description and 64 imports make 65 requests; the refused import is not requested.
    EXPECT_EQ(server.requestCount(), 65u);
    EXPECT_EQ(errorOfCredit(), tooMany);
    // The description stays loaded; its imports are fetched again, and nothing is posted.
    const Targets sent = targets();
    // The first call made 65 requests. The second repeats only the 64 imports, which gives 129.
    EXPECT_EQ(sent.size(), 129u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "GET /TavrikWebservice.svc?wsdl"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "GET /part0.wsdl"), 2);
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const std::string& t) { return t.rfind("GET ", 0) == 0; }));
}

// The description loads in each case, but no address can be used. It stays loaded, so repeating
// the call repeats the error without network traffic.
TEST_F(DescriptionTest, NoUsableSoap11AddressFailsEveryCallWithoutFetchingAgain) {
    struct Case {
        const char* file;
        std::string service, port;
        std::string message;
    };
    // The cases show that port names are compared with their letter case, that empty names do not
    // select a default, and that a prefix the lookup cannot match is refused. In the last case an
    // address is found, but its scheme is rejected, so the error names the URL and not the service
    // and port.
    const Case cases[] = {
        {"soap12_only.wsdl", kService, kPort, endpointError(kService, kPort, location)},
        {"service_case.wsdl", kService, kPort, endpointError(kService, kPort, location)},
        {"single.wsdl", kService, "basichttpbinding_itavrikwebservice",
         endpointError(kService, "basichttpbinding_itavrikwebservice", location)},
        {"single.wsdl", "", "", endpointError("", "", location)},
        {"prefixed.wsdl", "other:" + kService, kPort, endpointError("other:" + kService, kPort, location)},
        {"other_scheme.wsdl", kService, kPort,
         "Invalid url 'ftp://127.0.0.1/svc/basic' - only supports 'http' and 'https' schemes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.service + "/" + c.port);
        useDescription(location, c.service, c.port);
        server.enqueue(xmlReply(200, "OK", fixture(c.file)));
        // The server is shared by all cases, so requests are counted from here. Queuing a reply is
        // not a request and does not affect the number.
        const size_t before = server.requestCount();
        EXPECT_EQ(errorOfCredit(), c.message);
        EXPECT_EQ(errorOfCredit(), c.message);
        // The single fetch is the only addition for two failed calls; a post would raise the count
        // as well.
        EXPECT_EQ(server.requestCount(), before + 1);
    }
}

TEST_F(DescriptionTest, AMissingOrEmptySoapActionFallsBackToTheRegisteredOne) {
    useDescription(location);
    serve("soap_action.wsdl");
    service.GetCredit(&security);
    service.GetDiscountCredit(&security);
    service.GetServertime(&security);
    service.GetSenderNumbers(&security);  // not in the binding at all
    // Index 0 is the fetch, so the four calls sit at 1 to 4 in the order they were made.
    EXPECT_EQ(server.request(1).header("SOAPAction"), registeredAction("GetCredit"));
    EXPECT_EQ(server.request(2).header("SOAPAction"), registeredAction("GetDiscountCredit"));
    // The described action differs from the operation's name, "Servertime" against GetServertime,
    // so it can only have been copied from the binding.
    EXPECT_EQ(server.request(3).header("SOAPAction"), "\"urn:description/Servertime\"");
    EXPECT_EQ(server.request(4).header("SOAPAction"), registeredAction("GetSenderNumbers"));
}

TEST_F(DescriptionTest, TheInputBodyNamespaceBecomesTheOperationNamespace) {
    useDescription(location);
    serve("body_namespace.wsdl");
    service.GetCredit(&security);
    // The second operation is the counterpart: it keeps the registered namespace, which shows that
    // the override belongs to a single operation and not to the whole description.
    service.GetDiscountCredit(&security);
    const std::string withNamespace = server.request(1).body;
    EXPECT_NE(withNamespace.find("<GetCredit xmlns=\"urn:other:operations\"><security>"), std::string::npos)
        << withNamespace;
    // The credentials' members stay in the namespace of their type.
    EXPECT_NE(withNamespace.find("<Username xmlns=\"" + kNs + "\">demo</Username>"), std::string::npos)
        << withNamespace;
    EXPECT_NE(server.request(2).body.find("<GetDiscountCredit xmlns=\"" + kNs + "\"><security>"), std::string::npos);
}

TEST_F(DescriptionTest, NamesAndNamespacesMatchAsDeclaredOnTheRoot) {
    struct Case {
        const char* file;
        std::string service;
    };
    // prefixed.wsdl: the setting's prefix and the port's binding prefix
    // stand for the target namespace; namespace_case.wsdl: the WSDL and
    // SOAP binding namespaces are written in other letter case.
    const Case cases[] = {
        {"prefixed.wsdl", "svc:" + kService}, {"prefixed.wsdl", "tns:" + kService}, {"namespace_case.wsdl", kService}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.service);
        LoopbackServer fresh;
        std::string description = fixture(c.file);
        replaceAll(description, base, "http://127.0.0.1:" + std::to_string(fresh.port()));
        fresh.enqueue(xmlReply(200, "OK", description));
        useDescription(fresh.url("/TavrikWebservice.svc?wsdl"), c.service);
        service.GetCredit(&security);
        // Checked with ASSERT because request(1) below is only meaningful once the post has
        // arrived.
        ASSERT_EQ(fresh.requestCount(), 2u);
        EXPECT_EQ(fresh.request(1).target, "/svc/basic");
        EXPECT_EQ(fresh.request(1).header("SOAPAction"), "\"urn:description/GetCredit\"");
    }
}

// The namespace a program learns from the description before it registers
// the contract: the port type's document's, else the main one's; the
// description is fetched once for it and the calls after it.
TEST_F(DescriptionTest, TheDescriptionNamesTheContractsNamespace) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // served in order
        std::string service;
        std::string ns;
    };
    const Case cases[] = {
        {"one document without a port type", {"single.wsdl"}, kService, "urn:tavrik:description"},
        {"the port type imported under another namespace",
         {"split_contract_root.wsdl", "parts/split_contract.wsdl"},
         kService,
         "urn:tavrik:contract"},
        {"a binding of a port type found nowhere",
         {"import_root.wsdl", "import_part.wsdl"},
         kService,
         "urn:tavrik:description"},
        {"no such service: the main document's",
         {"split_contract_root.wsdl", "parts/split_contract.wsdl"},
         "Other",
         "urn:tavrik:binding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer fresh;
        for (const std::string& file : c.files) {
            std::string description = fixture(file);
            replaceAll(description, base, "http://127.0.0.1:" + std::to_string(fresh.port()));
            fresh.enqueue(xmlReply(200, "OK", description));
        }
        useDescription(fresh.url("/TavrikWebservice.svc?wsdl"), c.service);
        EXPECT_EQ(invoker.descriptionNamespace(), c.ns);
        // Asked twice on purpose: the second answer must come from the loaded documents, so the
        // count below stays at one request per file.
        EXPECT_EQ(invoker.descriptionNamespace(), c.ns);
        EXPECT_EQ(fresh.requestCount(), c.files.size());
        // The service "Other" is not in the description. A namespace can still be learned from it,
        // but a call would find no address.
        if (c.service != kService) continue;
        service.GetCredit(&security);
        // Exactly one more request: the call uses what was loaded for the namespace and does not
        // fetch it again.
        EXPECT_EQ(fresh.requestCount(), c.files.size() + 1);
        EXPECT_EQ(fresh.request(c.files.size()).method, "POST");
    }
    // No description: nothing to learn; one that does not load: the load's error.
    invoker.setAddress(base + "/svc");
    EXPECT_EQ(messageOf([&] { invoker.descriptionNamespace(); }), "No service description location is set");
    const std::string missing = base + "/missing?wsdl";
    useDescription(missing);
    server.enqueue(ScriptedReply::answer(404, "Not Found", {}, ""));
    EXPECT_EQ(messageOf([&] { invoker.descriptionNamespace(); }),
              wrapped(missing, "Not Found (404) - '" + missing + "'"));
}

TEST_F(DescriptionTest, TheLoaderUsesTheInvokersProxyAndCredentials) {
    // Set before the location: the loader takes it when it is created.
    invoker.setProxy(base);
    useDescription("http://provider.test:1370/TavrikWebservice.svc?wsdl");
    serve("single.wsdl");
    service.GetCredit(&security);
    EXPECT_EQ(server.request(0).requestLine, "GET http://provider.test:1370/TavrikWebservice.svc?wsdl HTTP/1.1");

    // Set after the location: used from the next load on.
    invoker.setProxy("");
    // Setting the location again drops the loaded description, so the next call has to fetch with
    // the changed settings.
    useDescription(location);
    invoker.setHttpUserName("account");
    invoker.setHttpPassword("pass");
    // The first answer is a challenge and the second the description, so one load takes two
    // requests.
    server.enqueue(ScriptedReply::answer(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"wsdl\""}}, ""));
    serve("single.wsdl");
    service.GetCredit(&security);
    // The proxied fetch and its post took indexes 0 and 1.
    const size_t firstFetch = 2;
    // The credentials are held back until the server asks for them; only the repeated request to
    // the same target carries them.
    EXPECT_FALSE(server.request(firstFetch).header("Authorization"));
    EXPECT_EQ(server.request(firstFetch + 1).target, "/TavrikWebservice.svc?wsdl");
    EXPECT_EQ(server.request(firstFetch + 1).header("Authorization"), "Basic YWNjb3VudDpwYXNz");
}

TEST_F(DescriptionTest, OverHttpsTheServersCertificateIsVerified) {
    test::TlsLoopbackServer tls;
    const std::string at = tls.url("/TavrikWebservice.svc?wsdl");
    useDescription(at);
    // No CA file is set yet, so the test server's certificate is not trusted and the load fails.
    // The reason depends on the TLS library, so only the beginning and the end of the message are
    // compared.
    const std::string message = errorOfCredit();
    const std::string tail = " - URL:" + at + " - SOAPAction:\"\"]";
    EXPECT_EQ(message.rfind("Unable to load WSDL File/Location: " + at + ".  Error [", 0), 0u) << message;
    ASSERT_GT(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    // The server answered nothing, so the exchange ended before any reply could be sent.
    EXPECT_EQ(tls.answered(), 0);

    // Trusted, the fetch goes through; the server's answer is no description.
    invoker.setCaFile(tls.certificateFile());
    EXPECT_EQ(errorOfCredit(), "Interface not supported");
    EXPECT_EQ(tls.answered(), 1);
}

TEST_F(DescriptionTest, AnEndlessChainOfImportsIsCutOff) {
    // Each request gets the same document, which imports again, so only the limit on imported
    // documents can end the load.
    server.setDefaultReply(xmlReply(200, "OK", fixture("endless_import.wsdl")));
    useDescription(location);
    const std::string message = errorOfCredit();
    // The refused URL is compared only up to the server's root; the rest depends on how the
    // fixture's import resolves after 64 steps.
    EXPECT_EQ(message.rfind("More than 64 imported documents; not following " + base + "/", 0), 0u) << message;
    // The description and 64 imports were fetched; nothing was posted.
    const Targets sent = targets();
    EXPECT_EQ(sent.size(), 65u);
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const std::string& t) { return t.rfind("GET ", 0) == 0; }));
}

}  // namespace
}  // namespace tavrik
