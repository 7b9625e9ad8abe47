// Servers that break off, reset or go silent in the middle of an exchange:
// each call ends with the transport error inside the client's time limits,
// and the next call opens a new connection and works.
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/invoker.h"
#include "tavrik/settings.h"

namespace tavrik {
namespace {

using test::LoopbackServer;
using test::ScriptedReply;

std::string creditResponse(int value) {
    return "<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetCreditResponse><GetCreditResult>" +
           std::to_string(value) + "</GetCreditResult></GetCreditResponse></s:Body></s:Envelope>";
}

ScriptedReply creditReply(int value) {
    return ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}}, creditResponse(value));
}

struct Misbehaviour {
    const char* name;
    ScriptedReply reply;
    // The failure's description, where the client words it itself.
    std::string description = {};
};

void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.name; }

class FaultyServer : public ::testing::TestWithParam<Misbehaviour> {
protected:
    void SetUp() override {
        RegisterTavrikWebservice();
        invoker.setAddress(server.url("/svc"));
        // Short limits of the test's own, so that a silent server costs little.
        invoker.setConnectTimeout(2000);
        invoker.setStallTimeout(300);
        invoker.setExchangeDeadline(1000);
        invoker.setMaxBodyBytes(64 * 1024);
    }

    LoopbackServer server;
    Invoker invoker;
    ITavrikWebservice service{invoker};
    AuthenticationModel security;
};

TEST_P(FaultyServer, EndsTheCallWithTheTransportErrorAndTheNextCallWorks) {
    server.enqueue(creditReply(1));
    EXPECT_EQ(service.GetCredit(&security), 1);

    server.enqueue(GetParam().reply);
    try {
        service.GetCredit(&security);
        FAIL() << "the call succeeded";
    } catch (const HttpError& e) {
        const std::string message = e.what();
        EXPECT_NE(e.number(), 0);
        const std::string tail = " - URL:" + server.url("/svc") + " - SOAPAction:\"" + settings::serviceNamespace +
                                 "ITavrikWebservice/GetCredit\"";
        ASSERT_GT(message.size(), tail.size()) << message;
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
        if (!GetParam().description.empty()) {
            EXPECT_EQ(message, GetParam().description + tail);
        }
    }
    // Sent once: the server may have acted on it, so it is not sent again.
    EXPECT_EQ(server.requestCount(), 2u);

    server.enqueue(creditReply(2));
    EXPECT_EQ(service.GetCredit(&security), 2);
    // On a new connection (a refused resend may have opened one in between).
    EXPECT_GT(server.request(2).connection, server.request(1).connection);
}

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 400\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, FaultyServer,
    ::testing::Values(Misbehaviour{"ClosesMidBody", ScriptedReply::closeMidBody(creditResponse(9))},
                      Misbehaviour{"Resets", ScriptedReply::reset()},
                      Misbehaviour{"StallsBeforeAnswering", ScriptedReply::stall()},
                      // Headers and part of the body, then silence on an open connection.
                      Misbehaviour{"StallsMidBody", ScriptedReply::raw(kHead + "<s:Envelope", false)},
                      Misbehaviour{"StallsMidHeaders", ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-", false)},
                      Misbehaviour{"ClosesBeforeAnswering", ScriptedReply::raw("", true)},
                      Misbehaviour{"SendsNoHttp", ScriptedReply::raw("SSH-2.0-nothing\r\n\r\n", true)},
                      // A byte every 100 ms: never a stall, but past the deadline.
                      Misbehaviour{"DripsPastTheDeadline",
                                   ScriptedReply::drip(kHead, std::string(400, ' '), std::chrono::milliseconds(100)),
                                   "Operation timed out: the exchange did not end within 1000 milliseconds"},
                      Misbehaviour{"SendsAnEndlessBody",
                                   ScriptedReply::endless("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                                                          "Transfer-Encoding: chunked\r\n\r\n",
                                                          "1000\r\n" + std::string(4096, ' ') + "\r\n"),
                                   "Response body larger than the limit of 65536 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrik
