// Drives the invoker through a real HTTP server on a loopback port and
// compares what was sent with what the service expects.
#include "tavrik/invoker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "loopback_server.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/settings.h"

namespace tavrik {
namespace {

using test::LoopbackServer;
using test::ScriptedReply;

const std::string kNs = settings::serviceNamespace;

std::string envelope(const std::string& body) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

std::string creditResponse(int value) {
    return envelope("<GetCreditResponse xmlns=\"" + kNs + "\"><GetCreditResult>" + std::to_string(value) +
                    "</GetCreditResult></GetCreditResponse>");
}

ScriptedReply xmlReply(int status, const std::string& reason, const std::string& body,
                       const std::string& contentType = "text/xml; charset=utf-8") {
    return ScriptedReply::answer(status, reason, {{"Content-Type", contentType}}, body);
}

class InvokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTavrikWebservice();
        invoker.setAddress(server.url("/TavrikWebservice.svc"));
        security.SetUsername("demo");
        security.SetPassword("secret");
    }

    std::int32_t credit() { return service.GetCredit(&security); }

    std::string errorOfCredit() {
        try {
            credit();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    LoopbackServer server;
    Invoker invoker;
    ITavrikWebservice service{invoker};
    AuthenticationModel security;
};

TEST_F(InvokerTest, GetCreditSendsTheEnvelopeWithItsHeaders) {
    server.enqueue(xmlReply(200, "OK", creditResponse(1250)));
    EXPECT_EQ(credit(), 1250);

    const auto request = server.request(0);
    EXPECT_EQ(request.requestLine, "POST /TavrikWebservice.svc HTTP/1.1");
    EXPECT_EQ(
        request.body,
        "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<SOAP-ENV:Body><GetCredit xmlns=\"" +
            kNs +
            "\"><security><Username>demo</Username>"
            "<Password>secret</Password></security></GetCredit></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    EXPECT_EQ(request.header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/GetCredit\"");
    EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.header("User-Agent"), std::string(settings::userAgent));
    EXPECT_TRUE(request.header("Host"));
    EXPECT_FALSE(request.header("Accept"));
    EXPECT_FALSE(request.header("Expect"));
    const auto names = request.headerNames();
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("SOAPAction"), at("Content-Type"));
}

TEST_F(InvokerTest, EveryOperationCarriesItsOwnAction) {
    server.setDefaultReply(xmlReply(200, "OK", envelope("")));
    service.GetDiscountCredit(&security);
    service.GetServertime(&security);
    invoker.setCharsetInContentType(false);
    service.GetSenderNumbers(&security);
    EXPECT_EQ(server.request(0).header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/GetDiscountCredit\"");
    EXPECT_EQ(server.request(1).header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/GetServertime\"");
    EXPECT_EQ(server.request(2).header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/GetSenderNumbers\"");
    EXPECT_EQ(server.request(2).header("Content-Type"), "text/xml");
}

TEST_F(InvokerTest, AFaultEndsTheCallWhateverTheStatus) {
    const std::string fault = envelope(
        "<s:Fault><faultcode>s:Client</faultcode><faultstring>Wrong user name or password</faultstring></s:Fault>");
    for (int status : {500, 200}) {
        server.enqueue(xmlReply(status, status == 500 ? "Internal Server Error" : "OK", fault));
        try {
            credit();
            FAIL() << status;
        } catch (const RemoteFault& f) {
            EXPECT_STREQ(f.what(), "Wrong user name or password");
            EXPECT_EQ(f.faultCode(), "s:Client");
        }
    }
    // A fault is a well-read answer: the connection stays.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(InvokerTest, StatusAndContentTypeChecks) {
    const std::string address = server.url("/TavrikWebservice.svc");
    server.enqueue(xmlReply(404, "Not Found Here", "<html/>"));
    try {
        credit();
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.number(), 404);
        EXPECT_EQ(e.what(), "Not Found Here (404) - '" + address + "'");
    }
    server.enqueue(xmlReply(302, "Found", creditResponse(1)));
    EXPECT_EQ(errorOfCredit(), "Found (302) - '" + address + "'");

    server.enqueue(xmlReply(200, "OK", creditResponse(1), "TEXT/HTML"));
    EXPECT_EQ(errorOfCredit(),
              "Received content of invalid Content-Type setting: TEXT/HTML - SOAP expects \"text/xml\"");
    server.enqueue(xmlReply(200, "OK", creditResponse(1), "text/plain"));
    EXPECT_EQ(errorOfCredit(),
              "Received content of invalid Content-Type setting: text/plain - SOAP expects \"text/xml\"");
    // With a charset the value is let through, and the page fails as XML.
    server.enqueue(xmlReply(200, "OK", "<html><body>Down<br></body></html>", "text/html; charset=utf-8"));
    EXPECT_NE(errorOfCredit().find("\r\nLine: 1\r\n<html><body>Down<br></body></html>"), std::string::npos);
    // Any other media type is read.
    server.enqueue(xmlReply(200, "OK", creditResponse(5), "application/soap+xml"));
    EXPECT_EQ(credit(), 5);

    server.enqueue(ScriptedReply::answer(200, "OK", {}, creditResponse(1)));
    try {
        credit();
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.what(), "The response carries no Content-Type header - URL:" + address + " - SOAPAction:\"" + kNs +
                                "ITavrikWebservice/GetCredit\"");
    }
}

TEST_F(InvokerTest, OneConnectionServesConsecutiveCallsUntilAnExchangeFails) {
    server.enqueue(xmlReply(200, "OK", creditResponse(1)));
    server.enqueue(xmlReply(200, "OK", creditResponse(2)));
    EXPECT_EQ(credit(), 1);
    EXPECT_EQ(credit(), 2);
    EXPECT_EQ(server.connectionCount(), 1);

    server.enqueue(xmlReply(503, "Service Unavailable", ""));
    EXPECT_THROW(credit(), HttpError);
    server.enqueue(xmlReply(200, "OK", creditResponse(3)));
    EXPECT_EQ(credit(), 3);
    EXPECT_EQ(server.request(3).connection, 2);

    // A body that is not a SOAP answer fails the call but keeps the connection.
    server.enqueue(xmlReply(200, "OK", "<nope/>"));
    EXPECT_THROW(credit(), Error);
    server.enqueue(xmlReply(200, "OK", creditResponse(4)));
    EXPECT_EQ(credit(), 4);
    EXPECT_EQ(server.connectionCount(), 2);

    // Setting the address closes it.
    invoker.setAddress(server.url("/TavrikWebservice.svc"));
    server.enqueue(xmlReply(200, "OK", creditResponse(5)));
    EXPECT_EQ(credit(), 5);
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST_F(InvokerTest, ATransportFailureNamesAddressAndAction) {
    const std::string address = "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/svc";
    invoker.setAddress(address);
    try {
        credit();
        FAIL();
    } catch (const HttpError& e) {
        const std::string message = e.what();
        EXPECT_NE(e.number(), 0);
        const std::string tail = " - URL:" + address + " - SOAPAction:\"" + kNs + "ITavrikWebservice/GetCredit\"";
        ASSERT_GT(message.size(), tail.size());
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
        EXPECT_EQ(message.find("secret"), std::string::npos);
    }
}

TEST_F(InvokerTest, AddressesAreCheckedWhenSet) {
    for (const char* bad : {"ftp://host/x", "localhost:1370", "https//x"}) {
        try {
            invoker.setAddress(bad);
            FAIL() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Invalid url '" + std::string(bad) + "' - only supports 'http' and 'https' schemes");
        }
    }
    invoker.setAddress("");
    EXPECT_EQ(invoker.address(), "");
    EXPECT_THROW(credit(), Error);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(InvokerTest, HooksSeeAndMayChangeTheBodies) {
    std::string seenOperation, received;
    invoker.setBeforeSend([&](const std::string& operation, std::string& body) {
        seenOperation = operation;
        body.replace(body.find("demo"), 4, "hooked");
    });
    invoker.setAfterReceive([&](const std::string&, std::string& body) {
        received = body;
        body = creditResponse(77);
    });
    server.enqueue(xmlReply(200, "OK", creditResponse(1)));
    EXPECT_EQ(credit(), 77);
    EXPECT_EQ(seenOperation, "GetCredit");
    EXPECT_EQ(received, creditResponse(1));
    EXPECT_NE(server.request(0).body.find("<Username>hooked</Username>"), std::string::npos);
}

}  // namespace
}  // namespace tavrik
