// Hostile and careless clients over real connections: each is refused with a
// clear answer, and the server keeps serving everyone else meanwhile.
#include "admin/admin_api.h"
#include "curl_client.h"
#include "manual_clock.h"
#include "raw_connection.h"
#include "running_server.h"
#include "soap_envelopes.h"
#include "test_accounts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

// The tests write requests byte by byte over raw sockets, since a proper HTTP client would not
// send broken framings, cut requests or endless headers. A request is put together from its
// headers and a body, which may first be compressed or split into chunks, then sent on a fresh
// connection, and the answer is read back as text. After or during the abuse, many tests make an
// ordinary call through libcurl to see that other clients are still served. The tests at the end
// start servers with settings of their own, such as a small connection bound or a single worker.
const std::string path = "/TavrikWebservice.svc";

// The window bits choose the wrapping: 15 gives the zlib format, which HTTP calls deflate, and 15
// + 16 gives gzip.
std::string compressed(const std::string& data, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the most the output can take, so the single deflate call with Z_FINISH
    // below can write it all; the string is then cut to what was written.
    std::string out(deflateBound(&stream, data.size()), '\0');
    // zlib declares its input pointer non-const but only reads through it, so the cast does not
    // let the caller's string change.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Sizes are written in hexadecimal: 120 bytes in chunks of 50 become chunks headed 32, 32 and 14,
// then the closing chunk of size 0. The chunk size must not be zero, or the loop would never
// advance. Empty data gives the closing chunk alone.
std::string chunked(const std::string& data, std::size_t chunk) {
    std::string out;
    char size[32];
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::string piece = data.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Each header passed in must end with its own line break, as the one added after them closes the
// head. No length is added, so that a caller can leave it out or declare a wrong one.
std::string post(const std::string& headers, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n" + body;
}

std::string withLength(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n"; }

// The credit request is built from the account's password, and the server from the account and the
// clock, so both must be declared after them. Asking for the credit spends nothing, which is why
// each answer can be compared with 100 however often it is asked.
class LimitsFixture : public ::testing::Test {
protected:
    ManualClock clock;
    Account account = testAccount("alice", 100);
    RunningServer server{{account}, clock};
    const std::string credit = clientEnvelope("GetCredit", security("alice", account.password));

    // Another client, served while the hostile one is being refused.
    void expectOthersServed() {
        // A new client opens a connection of its own, so its answer does not depend on the state
        // of the connection under test.
        CurlClient client;
        const HttpResult reply = client.post(server.endpointUrl(), credit, actionOf("GetCredit"));
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("<GetCreditResult>100</GetCreditResult>"), std::string::npos);
    }

    // Each exchange has its own connection, so bytes that a refused request leaves unread cannot
    // be taken for the start of the next case.
    std::string exchange(const std::string& request) {
        RawConnection connection(server.port());
        connection.send(request);
        return connection.receiveAll();
    }
};

TEST_F(LimitsFixture, HeaderFloodsGet431AndTheConnectionCloses) {
    // At 102400 bytes this is well over the limit of 65536. None of the floods ever sends the
    // blank line that ends a head, so the server has to refuse by size and not wait for the end.
    const std::string flood(100 * 1024, 'a');
    const struct {
        const char* name;
        std::string request;
    } floods[] = {
        {"one endless header line", "GET / HTTP/1.1\r\nHost: localhost\r\nX-Flood: " + flood},
        {"endless header lines", "GET / HTTP/1.1\r\nHost: localhost\r\n" +
                                     [] {
                                         std::string lines;
                                         // Each line is 12 bytes at most, so no single one is too
                                         // long; it is their sum, over 200000 bytes, that passes
                                         // the limit.
                                         for (int i = 0; i < 20000; ++i) lines += "X-" + std::to_string(i) + ": y\r\n";
                                         return lines;
                                     }()},
        {"an endless request line", "GET /" + flood},
    };
    for (const auto& flooding : floods) {
        RawConnection connection(server.port());
        connection.send(flooding.request);
        // The other client is served before the refusal is read, while this side still holds the
        // flooding connection open.
        expectOthersServed();
        const std::string response = connection.receiveAll();
        EXPECT_EQ(statusOf(response), 431) << flooding.name << ": " << response.substr(0, 200);
        EXPECT_NE(response.find("Connection: close"), std::string::npos) << flooding.name;
        EXPECT_NE(bodyOf(response).find("larger than 65536 bytes"), std::string::npos) << flooding.name;
    }
}

TEST_F(LimitsFixture, BodiesOverTheCapGet413HoweverFramed) {
    // One byte over the cap is the smallest body that must be refused. Blanks compress to a tiny
    // part of their size, which the compressed cases below depend on.
    const std::string big(HttpServer::maxBodyBytes + 1, ' ');
    const std::string xml = "text/xml; charset=utf-8";
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"declared length", post("Content-Type: " + xml + "\r\n" + withLength(big), big)},
        {"declared length, body never sent", post("Content-Type: " + xml + "\r\nContent-Length: 999999999999\r\n", "")},
        {"chunked", post("Content-Type: " + xml + "\r\nTransfer-Encoding: chunked\r\n", chunked(big, 8192))},
        {"gzip",
         [&] {
             // The declared length is that of the compressed bytes, far below the cap, so the
             // refusal can only come from counting the bytes as they are inflated.
             const std::string body = compressed(big, 15 + 16);
             return post("Content-Type: " + xml + "\r\nContent-Encoding: gzip\r\n" + withLength(body), body);
         }()},
        {"deflate, chunked",
         post("Content-Type: " + xml + "\r\nContent-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n",
              chunked(compressed(big, 15), 100))},
    };
    // One case declares a huge length and sends no body, so the server must answer from the head
    // alone; waiting for the body would hang the exchange.
    for (const auto& framing : cases) {
        const std::string response = exchange(framing.request);
        EXPECT_EQ(statusOf(response), 413) << framing.name << ": " << response.substr(0, 300);
        EXPECT_NE(bodyOf(response).find("<faultstring xml:lang=\"en\">The request body is larger than 1048576 bytes"),
                  std::string::npos)
            << framing.name;
        expectOthersServed();
    }
}

TEST_F(LimitsFixture, ABodyUpToTheCapIsServedHoweverFramed) {
    // The body is filled to exactly the cap, the largest size allowed. Blanks after the root
    // element are legal in XML, so the request still means the same.
    const std::string padded = credit + std::string(HttpServer::maxBodyBytes - credit.size(), ' ');
    const std::string xml = "Content-Type: text/xml; charset=utf-8\r\n";
    const std::string gzipped = compressed(padded, 15 + 16);
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"declared length", post(xml + withLength(padded), padded)},
        {"chunked", post(xml + "Transfer-Encoding: chunked\r\n", chunked(padded, 1000))},
        {"gzip", post(xml + "Content-Encoding: gzip\r\n" + withLength(gzipped), gzipped)},
    };
    for (const auto& framing : cases) {
        // Both requests go out in one write. If the server read one byte too few or too many of
        // the first body, the second request would not parse. The second also asks for the
        // connection to close, which ends the reading.
        const std::string response =
            exchange(framing.request + post(xml + "Connection: close\r\n" + withLength(credit), credit));
        EXPECT_EQ(statusOf(response), 200) << framing.name << ": " << response.substr(0, 300);
        // The connection stays usable: the second request is answered too.
        const auto second = response.find("HTTP/1.1 ", 1);
        // The search starts at 1 to pass over the first answer's own status line. Without a second
        // answer the substr below would throw, so the test stops here.
        ASSERT_NE(second, std::string::npos) << framing.name;
        EXPECT_EQ(statusOf(response.substr(second)), 200) << framing.name;
    }
}

TEST_F(LimitsFixture, BrokenFramingsAreRefused) {
    const std::string xml = "Content-Type: text/xml\r\n";
    // Each case breaks one thing and leaves the rest valid, so the status tells which check
    // refused it. In the last one the length is right but the bytes are plain XML, which fails
    // only once the server tries to inflate them.
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"no length", post(xml + "Connection: close\r\n", credit), 411},
        {"a length that is not a number", post(xml + "Content-Length: -5\r\n", credit), 400},
        {"unknown transfer coding", post(xml + "Transfer-Encoding: gzip\r\n", credit), 501},
        {"unknown content coding", post(xml + "Content-Encoding: compress\r\n" + withLength(credit), credit), 415},
        {"broken chunk", post(xml + "Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n"), 400},
        {"broken gzip", post(xml + "Content-Encoding: gzip\r\n" + withLength(credit), credit), 400},
    };
    for (const auto& framing : cases) {
        const std::string response = exchange(framing.request);
        EXPECT_EQ(statusOf(response), framing.status) << framing.name << ": " << response.substr(0, 300);
        EXPECT_NE(bodyOf(response).find("<faultstring"), std::string::npos) << framing.name;
    }
    expectOthersServed();
}

TEST_F(LimitsFixture, OnlyTheServiceTakesACompressedBody) {
    // Blanks that inflate to four times the cap, in a few kilobytes: the
    // library would inflate them whole for any other route.
    const std::string bomb = compressed(std::string(4 * HttpServer::maxBodyBytes, ' '), 15 + 16);
    RawConnection connection(server.port());
    // The request carries the valid admin token and a correct length, so that the 415 can only be
    // about the compressed body and not about a missing login.
    connection.send("POST " + std::string(adminApiPath) +
                    "accounts/alice/credit HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                    "Content-Encoding: gzip\r\nAuthorization: Bearer " +
                    RunningServer::adminToken + "\r\n" + withLength(bomb) + "\r\n" + bomb);
    const std::string response = connection.receiveAll();
    EXPECT_EQ(statusOf(response), 415) << response.substr(0, 300);
    expectOthersServed();
}

TEST_F(LimitsFixture, AContentTypeOtherThanTextXmlGets415WithAFault) {
    // The type is compared without regard to letter case and may come without a charset. The type
    // of SOAP 1.2, application/soap+xml, is refused like the others, and so is a request with no
    // type at all.
    const struct {
        const char* header;
        int status;
    } cases[] = {
        {"Content-Type: text/plain\r\n", 415},
        {"Content-Type: application/json\r\n", 415},
        {"Content-Type: application/soap+xml; charset=utf-8\r\n", 415},
        {"", 415},
        {"Content-Type: TEXT/XML; charset=UTF-8\r\n", 200},
        {"Content-Type: text/xml\r\n", 200},
    };
    for (const auto& type : cases) {
        const std::string response =
            exchange(post(std::string(type.header) + "Connection: close\r\n" + withLength(credit), credit));
        EXPECT_EQ(statusOf(response), type.status) << type.header << response.substr(0, 300);
        if (type.status == 415) {
            EXPECT_NE(response.find("Content-Type: text/xml; charset=utf-8"), std::string::npos);
            EXPECT_NE(bodyOf(response).find("a SOAP 1.1 request is sent as text/xml"), std::string::npos);
        }
    }
}

TEST(SlowClients, AreCutOffSoThatMoreOfThemThanWorkersNeverStarveANormalOne) {
    ManualClock clock;
    const Account account = testAccount("alice", 100);
    HttpSettings options = RunningServer::quietOnAnyPort();
    options.workerThreads = 2;
    // A slow request would take over 100 seconds at its pace of a byte every 100 ms, so this
    // deadline passes long before its head is whole.
    options.readDeadline = 500ms;
    RunningServer server({account}, clock, options);

    // Three times as many trickling clients as workers, each sending one
    // byte every 100 ms for as long as the server takes them.
    std::atomic<bool> done{false};
    std::atomic<int> cutOff{0};
    std::vector<std::thread> slow;
    const int slowClients = 3 * options.workerThreads;
    slow.reserve(static_cast<std::size_t>(slowClients));
    for (int i = 0; i < slowClients; ++i) {
        slow.emplace_back([&] {
            RawConnection connection(server.port());
            const std::string request =
                "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(1000, 's');
            for (const char c : request) {
                // Waiting up to 100 ms for an answer both sets the pace and notices the cut-off at
                // once. The loop also ends when the connection no longer takes a byte or the test
                // is over.
                if (done || !connection.send(std::string(1, c)) || connection.readableWithin(100ms)) break;
            }
            if (statusOf(connection.receiveAll(2s)) == 408) ++cutOff;
        });
    }
    // Long enough for the slow clients to be connected and in the middle of their heads, yet
    // shorter than the 500 ms deadline, so they are still there when the normal client comes.
    std::this_thread::sleep_for(300ms);

    HttpResult reply;
    // An exception must not leave the test from here: the slow threads would be destroyed
    // unjoined, which ends the whole process.
    try {
        CurlClient client;
        reply = client.post(server.endpointUrl(), clientEnvelope("GetCredit", security("alice", account.password)),
                            actionOf("GetCredit"));
    } catch (const std::runtime_error& error) {
        ADD_FAILURE() << "the normal client was not served: " << error.what();
    }
    // Set before the joins, so that clients still trickling stop at their next byte.
    done = true;
    for (auto& thread : slow) thread.join();
    EXPECT_EQ(reply.status, 200);
    // At least one and not all six: a client that sees the flag before its deadline leaves its
    // loop without having been cut off.
    EXPECT_GT(cutOff.load(), 0);
}

TEST_F(LimitsFixture, KeepsOneConnectionAliveForManyRequests) {
    CurlClient client;
    long connections = 0;
    for (int i = 0; i < 30; ++i) {
        const HttpResult reply = client.post(server.endpointUrl(), credit, actionOf("GetCredit"));
        ASSERT_EQ(reply.status, 200);
        // Each reply tells how many connections were opened for it, so the sum over 30 requests is
        // 1 only if the first opened one and the rest reused it.
        connections += reply.newConnections;
    }
    EXPECT_EQ(connections, 1);
}

// A request is parsed from what one read brought when it came whole, and
// read on when it did not: cut anywhere, it is answered the same, and the
// connection serves the next one.
TEST_F(LimitsFixture, ARequestCutAnywhereAcrossReadsIsServed) {
    const std::string xml = "Content-Type: text/xml\r\n";
    const std::string plain = post(xml + withLength(credit), credit);
    const std::string chunks = post(xml + "Transfer-Encoding: chunked\r\n", chunked(credit, 50));
    const std::string headEnd = "\r\n\r\n";
    // The cuts fall where a parser is likely to stop too soon. With chunks of 50 bytes the first
    // size is written as 32, and the cut after one digit must not be read as size 3. The cut 5
    // bytes from the end leaves out just the closing chunk.
    const struct {
        const char* name;
        std::string request;
        std::size_t cut;
    } cases[] = {
        {"in the request line", plain, 7},
        {"in a header", plain, plain.find("Content-Type") + 5},
        {"before the blank line", plain, plain.find(headEnd) + 2},
        {"right after the head", plain, plain.find(headEnd) + headEnd.size()},
        {"in the body", plain, plain.size() - 20},
        {"in a chunk's size", chunks, chunks.find(headEnd) + headEnd.size() + 1},
        {"in a chunk", chunks, chunks.find(headEnd) + 100},
        {"before the last chunk", chunks, chunks.size() - 5},
    };
    const std::string last = post(xml + "Connection: close\r\n" + withLength(credit), credit);
    for (const auto& split : cases) {
        RawConnection connection(server.port());
        connection.send(split.request.substr(0, split.cut));
        // Long enough for the server to have read the first part alone.
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(connection.readableWithin(0ms)) << split.name << ": answered before the request was whole";
        // The rest of the first request and the whole of the next arrive together, so the server
        // must also stop exactly where the first one ends.
        connection.send(split.request.substr(split.cut) + last);
        const std::string response = connection.receiveAll();
        EXPECT_EQ(statusOf(response), 200) << split.name << ": " << response.substr(0, 300);
        EXPECT_NE(bodyOf(response).find("<GetCreditResult>100</GetCreditResult>"), std::string::npos) << split.name;
        const auto second = response.find("HTTP/1.1 ", 1);
        ASSERT_NE(second, std::string::npos) << split.name;
        EXPECT_EQ(statusOf(response.substr(second)), 200) << split.name;
    }
}

// A client that waits for "100 Continue" gets it before it sends the body,
// unless the head alone is refused; either way its answer follows.
TEST_F(LimitsFixture, AClientThatExpectsContinueIsToldToGoOnOrRefusedFirst) {
    const std::string expect = "Content-Type: text/xml\r\nExpect: 100-continue\r\nConnection: close\r\n";
    {
        RawConnection connection(server.port());
        connection.send(post(expect + withLength(credit), ""));
        // The whole of what arrived is compared, so no part of the final answer may come before
        // the body is sent.
        EXPECT_EQ(connection.receiveSome(5s), "HTTP/1.1 100 Continue\r\n\r\n");
        connection.send(credit);
        const std::string response = connection.receiveAll();
        EXPECT_EQ(statusOf(response), 200) << response.substr(0, 300);
        EXPECT_NE(bodyOf(response).find("<GetCreditResult>100</GetCreditResult>"), std::string::npos);
    }
    {
        RawConnection connection(server.port());
        // The declared length is one byte over the cap and no body follows. The refusal must come
        // instead of the invitation to go on, not after it.
        connection.send(post(expect + "Content-Length: " + std::to_string(HttpServer::maxBodyBytes + 1) + "\r\n", ""));
        const std::string response = connection.receiveAll();
        EXPECT_EQ(statusOf(response), 413) << response.substr(0, 300);
        EXPECT_EQ(response.find("100 Continue"), std::string::npos);
    }
}

// The statuses of the answers in what was received, one after another, each
// found past the body the one before declared.
std::vector<int> statusesOf(const std::string& received) {
    std::vector<int> statuses;
    std::size_t at = 0;
    while (at < received.size()) {
        const std::string rest = received.substr(at);
        const int status = statusOf(rest);
        const auto headEnd = rest.find("\r\n\r\n");
        const auto length = rest.find("Content-Length: ");
        // Stops at the first answer that is cut short or has no length of its own. A length found
        // past the end of the head belongs to the body or to a later answer, so it does not count.
        if (status == 0 || headEnd == std::string::npos || length == std::string::npos || length > headEnd) break;
        statuses.push_back(status);
        // The 4 is the blank line that ends the head and the 16 is the length of the header's name
        // with its colon and space. With the head ending at 120 and a length of 50, the next
        // answer starts 174 further on.
        at += headEnd + 4 + std::stoul(rest.substr(length + 16));
    }
    return statuses;
}

TEST_F(LimitsFixture, PipelinedRequestsAreAnsweredInTheirOrder) {
    const std::string xml = "Content-Type: text/xml\r\n";
    const std::string found = post(xml + withLength(credit), credit);
    const std::string missing = "GET /missing HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const int count = 1000;
    std::string requests;
    std::vector<int> expected;
    for (int i = 0; i < count; ++i) {
        // The second of each three requests is for a missing page, so the expected statuses run
        // 200, 404, 200 and repeat. An answer that overtakes one of another kind breaks the
        // pattern.
        const bool isMissing = i % 3 == 1;
        requests += isMissing ? missing : found;
        expected.push_back(isMissing ? 404 : 200);
    }
    // Only the last request asks for the connection to close, so the server must answer all 1001
    // before it does.
    requests += post(xml + "Connection: close\r\n" + withLength(credit), credit);
    expected.push_back(200);

    RawConnection connection(server.port());
    // Sent while the answers are read, so that neither side waits on a
    // full socket buffer.
    std::thread sender([&] { connection.send(requests); });
    const std::string received = connection.receiveAll();
    sender.join();
    // Comparing the whole lists also catches an answer that was lost or sent twice.
    EXPECT_EQ(statusesOf(received), expected);
}

TEST_F(LimitsFixture, ASecondServerOnTheBusyPortFailsSayingSo) {
    HttpSettings options = RunningServer::quietOnAnyPort();
    options.port = server.port();
    // The second server gets a provider and an endpoint of its own and shares only the port with
    // the first, so nothing but the port can make it fail.
    SmsProvider provider({account}, clock);
    SoapEndpoint endpoint(provider, TAVRIK_SERVICE_NAMESPACE);
    HttpServer twin(endpoint, options);
    try {
        // The failure must come out of bind as an exception, before any request is served, with a
        // message that names the address and the reason.
        twin.bind();
        ADD_FAILURE() << "a second server listens on the same port";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot listen on 127.0.0.1:" + std::to_string(server.port()) + ": address already in use");
    }
    expectOthersServed();
}

}  // namespace

namespace {

// A server of one account, alice, with settings of the test's own.
struct TunedServer {
    // The tuned settings are made while the members are still being built. The function is static,
    // so it cannot touch those that do not exist yet.
    explicit TunedServer(const std::function<void(HttpSettings&)>& tune) : server({account}, clock, tuned(tune)) {}
    static HttpSettings tuned(const std::function<void(HttpSettings&)>& tune) {
        // Starts from the usual test settings, so a test states only what it changes.
        HttpSettings options = RunningServer::quietOnAnyPort();
        tune(options);
        return options;
    }

    // The clock and the account are declared before the server because its initialiser uses both;
    // moving them below it would hand it objects not yet built.
    ManualClock clock;
    Account account = testAccount("alice", 100);
    RunningServer server;
    const std::string credit = clientEnvelope("GetCredit", security("alice", account.password));
};

TEST(ConnectionBound, OneMoreThanTheBoundIsAnswered503AndTheOthersStayServed) {
    TunedServer tuned([](HttpSettings& options) { options.maxConnections = 3; });
    RunningServer& server = tuned.server;
    const std::string& credit = tuned.credit;
    const std::string request = post("Content-Type: text/xml\r\n" + withLength(credit), credit);

    // Three held open, each served once and kept alive.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(server.port()));
        held.back()->send(request);
        // Waiting for each answer proves that the server has taken the connection and counts it.
        // Otherwise the fourth could arrive before the third was counted and be let in.
        ASSERT_TRUE(held.back()->readableWithin(5s));
    }
    {
        // This connection sends nothing: the refusal has to come on connecting, without a request
        // to answer.
        RawConnection oneMore(server.port());
        const std::string refused = oneMore.receiveAll(5s);
        EXPECT_EQ(statusOf(refused), 503) << refused.substr(0, 300);
        EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos);
        EXPECT_NE(bodyOf(refused).find("as many connections as it takes (3)"), std::string::npos);
    }

    // Once one of them goes, a new one is served again (as soon as the
    // server has seen it close).
    held.pop_back();
    int status = 0;
    // The server learns of the closed connection in its own time, so a refusal is tried again, up
    // to 50 times with 100 ms between, and the first 200 ends the loop.
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        std::this_thread::sleep_for(100ms);
        RawConnection again(server.port());
        again.send(post("Content-Type: text/xml\r\nConnection: close\r\n" + withLength(credit), credit));
        status = statusOf(again.receiveAll(5s));
    }
    EXPECT_EQ(status, 200);
}

TEST(Workers, ADelayedAnswerHoldsNoWorker) {
    TunedServer tuned([](HttpSettings& options) { options.workerThreads = 1; });
    RunningServer& server = tuned.server;
    const std::string& credit = tuned.credit;
    FaultRule delay;
    delay.kind = FaultKind::Delay;
    // The rule is spent on one request. It must be the first, as the ordinary call after it is
    // expected to be quick.
    delay.remaining = 1;
    delay.duration = 3s;
    server.faults().arm(delay);

    RawConnection delayed(server.port());
    delayed.send(post("Content-Type: text/xml\r\n" + withLength(credit), credit));
    // Gives the first request time to reach the server and use up the rule; if the ordinary call
    // came first, it would be the one delayed.
    std::this_thread::sleep_for(200ms);
    // The only worker is free while the first answer waits out its delay.
    const auto start = std::chrono::steady_clock::now();
    CurlClient client;
    const HttpResult reply = client.post(server.endpointUrl(), credit, actionOf("GetCredit"));
    EXPECT_EQ(reply.status, 200);
    // About 2.8 seconds of the delay are left when the call starts, so an answer held up behind it
    // would take longer than the 2 seconds allowed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(delayed.readableWithin(0ms)) << "the delayed answer came early";
    EXPECT_TRUE(delayed.readableWithin(5s));
}

TEST_F(LimitsFixture, HeadGivesTheLengthOfTheAnswerButNotItsBody) {
    const std::string get = exchange("GET " + path + "?wsdl HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    const std::string head =
        exchange("HEAD " + path + "?wsdl HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(statusOf(head), 200);
    EXPECT_TRUE(bodyOf(head).empty()) << head.substr(0, 300);
    // The line break in the searched text makes the number match whole: without it a length of 12
    // would also be found in 123.
    EXPECT_NE(head.find("Content-Length: " + std::to_string(bodyOf(get).size()) + "\r\n"), std::string::npos) << head;
}

}  // namespace
