// Drives the invoker through a real HTTP server on a loopback port and
// compares what was sent with what the service expects.
#include "tavrik/invoker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>

#include "loopback_server.h"
#include "metadata/interface_registry.h"
#include "soap/message.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/settings.h"

namespace tavrik {
namespace {

using test::LoopbackServer;
using test::ScriptedReply;

// A std::string, so that literals can be joined to it with +. The expected actions are this value
// followed directly by the interface name.
const std::string kNs = settings::serviceNamespace;

// The prefix here is s while requests are written with SOAP-ENV, so the answers read in these
// tests never share the prefix of what was sent. An empty body gives a valid envelope with nothing
// to read in it.
std::string envelope(const std::string& body) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

// The operation name with Response and then Result appended, which is how the reader finds the
// value: creditResponse(5) makes GetCredit return 5.
std::string creditResponse(int value) {
    return envelope("<GetCreditResponse xmlns=\"" + kNs + "\"><GetCreditResult>" + std::to_string(value) +
                    "</GetCreditResult></GetCreditResponse>");
}

// The content type is a parameter of its own because the invoker judges it apart from the status
// and the body.
ScriptedReply xmlReply(int status, const std::string& reason, const std::string& body,
                       const std::string& contentType = "text/xml; charset=utf-8") {
    return ScriptedReply::answer(status, reason, {{"Content-Type", contentType}}, body);
}

// Each test gets a new server, invoker and proxy, so request indexes and connection counts start
// afresh. The member order matters: service is bound to invoker and must come after it, and the
// server, declared first, is destroyed last, after the client side is gone.
class InvokerTest : public ::testing::Test {
protected:
    // The address can be set only here, once the server has its port. Registration must come
    // before the first call, which finds its operation in the registry.
    void SetUp() override {
        RegisterTavrikWebservice();
        invoker.setAddress(server.url("/TavrikWebservice.svc"));
        security.SetUsername("demo");
        security.SetPassword("secret");
    }

    std::int32_t credit() { return service.GetCredit(&security); }

    // Turns the outcome into text so that a case can compare it in one line. A call that succeeds
    // gives "(no error)", which fails the comparison instead of passing unnoticed.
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
    // The reply is queued before the call, since credit() returns only once it has been answered.
    server.enqueue(xmlReply(200, "OK", creditResponse(1250)));
    EXPECT_EQ(credit(), 1250);

    const auto request = server.request(0);
    EXPECT_EQ(request.requestLine, "POST /TavrikWebservice.svc HTTP/1.1");
    // The whole body is compared as one string, so a change in the declaration, the namespace
    // declarations or the order of elements shows up here.
    EXPECT_EQ(
        request.body,
        "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<SOAP-ENV:Body><GetCredit xmlns=\"" +
            kNs +
            "\"><security><Username>demo</Username>"
            "<Password>secret</Password></security></GetCredit></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    // The quotes are part of the header's value.
    EXPECT_EQ(request.header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/GetCredit\"");
    EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.header("User-Agent"), std::string(settings::userAgent));
    EXPECT_TRUE(request.header("Host"));
    // libcurl adds Accept by itself, and Expect to larger posts, unless told otherwise; neither
    // may reach the service.
    EXPECT_FALSE(request.header("Accept"));
    EXPECT_FALSE(request.header("Expect"));
    const auto names = request.headerNames();
    // Gives the position of a header, or the number of headers when it is absent. A missing
    // SOAPAction therefore fails the comparison below; a missing Content-Type would pass it, but
    // its value has been checked above.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("SOAPAction"), at("Content-Type"));
}

TEST_F(InvokerTest, EveryOperationCarriesItsOwnAction) {
    // One reply without a response element serves all three operations: an absent result is no
    // error, whatever the result type.
    server.setDefaultReply(xmlReply(200, "OK", envelope("")));
    service.GetDiscountCredit(&security);
    service.GetServertime(&security);
    // Takes effect from the next call on, so only the third request goes out without the charset.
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
    // The same fault is sent with both statuses. With 500 it has to win over the status check, and
    // with 200 it must not be taken for a result.
    for (int status : {500, 200}) {
        server.enqueue(xmlReply(status, status == 500 ? "Internal Server Error" : "OK", fault));
        try {
            credit();
            FAIL() << status;
        } catch (const RemoteFault& f) {
            // The text is the faultstring alone, with no address or action added.
            EXPECT_STREQ(f.what(), "Wrong user name or password");
            EXPECT_EQ(f.faultCode(), "s:Client");
        }
    }
    // A fault is a well-read answer: the connection stays.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(InvokerTest, StatusAndContentTypeChecks) {
    const std::string address = server.url("/TavrikWebservice.svc");
    // The message is built from the reason phrase as sent, the number and the address, so an
    // unusual phrase shows that it is not looked up from the number.
    server.enqueue(xmlReply(404, "Not Found Here", "<html/>"));
    try {
        credit();
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.number(), 404);
        EXPECT_EQ(e.what(), "Not Found Here (404) - '" + address + "'");
    }
    // The redirect is not followed, and the readable credit in its body is not used either.
    server.enqueue(xmlReply(302, "Found", creditResponse(1)));
    EXPECT_EQ(errorOfCredit(), "Found (302) - '" + address + "'");

    // The refusal does not depend on case, and the message repeats the header as it was received.
    server.enqueue(xmlReply(200, "OK", creditResponse(1), "TEXT/HTML"));
    EXPECT_EQ(errorOfCredit(),
              "Received content of invalid Content-Type setting: TEXT/HTML - SOAP expects \"text/xml\"");
    server.enqueue(xmlReply(200, "OK", creditResponse(1), "text/plain"));
    EXPECT_EQ(errorOfCredit(),
              "Received content of invalid Content-Type setting: text/plain - SOAP expects \"text/xml\"");
    // With a charset the value is let through, and the page fails as XML.
    server.enqueue(xmlReply(200, "OK", "<html><body>Down<br></body></html>", "text/html; charset=utf-8"));
    // The unclosed br makes the page malformed XML. The error then quotes the line number and the
    // source line, so the page's own words reach the caller.
    EXPECT_NE(errorOfCredit().find("\r\nLine: 1\r\n<html><body>Down<br></body></html>"), std::string::npos);
    // Any other media type is read.
    server.enqueue(xmlReply(200, "OK", creditResponse(5), "application/soap+xml"));
    EXPECT_EQ(credit(), 5);

    // The empty header list leaves the content type out altogether, which is refused even though
    // status and body are good.
    server.enqueue(ScriptedReply::answer(200, "OK", {}, creditResponse(1)));
    try {
        credit();
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.what(), "The response carries no Content-Type header - URL:" + address + " - SOAPAction:\"" + kNs +
                                "ITavrikWebservice/GetCredit\"");
    }
}

// Through a whole call, the edges of the successes: 299 is read, 300 and the
// first and last of the other classes end the call with their number.
TEST_F(InvokerTest, AStatusOutsideTheSuccessesEndsTheCall) {
    // The status doubles as the credit, so the result proves that the body of this very reply was
    // read.
    for (int status : {200, 299}) {
        server.enqueue(xmlReply(status, "Fine", creditResponse(status)));
        EXPECT_EQ(credit(), status);
    }
    // Each reply holds a readable credit of 1, so nothing but the status can end the call.
    for (int status : {300, 301, 399, 400, 499, 501, 599}) {
        server.enqueue(xmlReply(status, "Refused", creditResponse(1)));
        try {
            credit();
            // Does not leave the loop, so one status that slips through does not hide the others.
            ADD_FAILURE() << status << " was read";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.number(), status);
        }
    }
}

TEST_F(InvokerTest, OneConnectionServesConsecutiveCallsUntilAnExchangeFails) {
    server.enqueue(xmlReply(200, "OK", creditResponse(1)));
    server.enqueue(xmlReply(200, "OK", creditResponse(2)));
    EXPECT_EQ(credit(), 1);
    EXPECT_EQ(credit(), 2);
    EXPECT_EQ(server.connectionCount(), 1);

    // A refused status counts as a failed exchange and drops the connection.
    server.enqueue(xmlReply(503, "Service Unavailable", ""));
    EXPECT_THROW(credit(), HttpError);
    server.enqueue(xmlReply(200, "OK", creditResponse(3)));
    EXPECT_EQ(credit(), 3);
    // Requests count from 0 and connections from 1: requests 0 to 2 went over connection 1, and
    // the call after the 503 is request 3 on connection 2.
    EXPECT_EQ(server.request(3).connection, 2);

    // A body that is not a SOAP answer fails the call but keeps the connection.
    server.enqueue(xmlReply(200, "OK", "<nope/>"));
    // The exchange itself went well and only the reading failed, so the count below is still 2.
    EXPECT_THROW(credit(), Error);
    server.enqueue(xmlReply(200, "OK", creditResponse(4)));
    EXPECT_EQ(credit(), 4);
    EXPECT_EQ(server.connectionCount(), 2);

    // Setting the address closes it.
    invoker.setAddress(server.url("/TavrikWebservice.svc"));
    // The address was the same as before, yet setting it was enough to close the connection, which
    // makes this the third.
    server.enqueue(xmlReply(200, "OK", creditResponse(5)));
    EXPECT_EQ(credit(), 5);
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST_F(InvokerTest, ATransportFailureNamesAddressAndAction) {
    // Nothing listens on this port, so the connection fails before any HTTP is spoken.
    const std::string address = "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/svc";
    invoker.setAddress(address);
    try {
        credit();
        FAIL();
    } catch (const HttpError& e) {
        const std::string message = e.what();
        // There is no HTTP status here; the number comes from the transport and only has to differ
        // from 0.
        EXPECT_NE(e.number(), 0);
        const std::string tail = " - URL:" + address + " - SOAPAction:\"" + kNs + "ITavrikWebservice/GetCredit\"";
        // Must hold before the subtraction below: the sizes are unsigned, and a message shorter
        // than the tail would wrap round and make substr throw.
        ASSERT_GT(message.size(), tail.size());
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
        // The password set in SetUp must not leak into an error text that may end up in a log.
        EXPECT_EQ(message.find("secret"), std::string::npos);
    }
}

TEST_F(InvokerTest, AddressesAreCheckedWhenSet) {
    // Another scheme, a host and port without a scheme, and a scheme without its colon. Each is
    // refused by setAddress itself, with the value quoted in the message.
    for (const char* bad : {"ftp://host/x", "localhost:1370", "https//x"}) {
        try {
            invoker.setAddress(bad);
            FAIL() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Invalid url '" + std::string(bad) + "' - only supports 'http' and 'https' schemes");
        }
    }
    // An empty address is accepted and replaces the one from SetUp; it fails only when a call
    // needs it, and then before anything is sent.
    invoker.setAddress("");
    EXPECT_EQ(invoker.address(), "");
    EXPECT_THROW(credit(), Error);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(InvokerTest, HooksSeeAndMayChangeTheBodies) {
    std::string seenOperation, received;
    // The body comes by reference, and what the hook leaves in it is what is sent. The first
    // "demo" in it is the user name; if it were missing, replace would throw.
    invoker.setBeforeSend([&](const std::string& operation, std::string& body) {
        seenOperation = operation;
        body.replace(body.find("demo"), 4, "hooked");
    });
    // Runs before the answer is parsed: it sees the credit of 1 as received, and the caller gets
    // the 77 put in its place.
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

// Each proxy function of the contract, by the operation it stands for, in the
// interface's order. Every result element of the reply holds the text 1 (a
// date-time result a date), which each kind of result reads: the checks show
// that it reached the proxy's own type.
const std::string kDateText = "2027-03-04T05:06:07";
using ProxyCall = std::function<void(ITavrikWebservice&, const AuthenticationModel*)>;
// The table is built on the first call and then kept, so the reference stays valid. Each entry
// pairs the operation name with a call that checks the converted result itself.
const std::vector<std::pair<std::string, ProxyCall>>& proxyCalls() {
    static const std::vector<std::pair<std::string, ProxyCall>> calls = {
        {"GroupSms",
         [](ITavrikWebservice& s, const AuthenticationModel* a) {
             const GroupSmsModel model;
             // The text 1 holds no member elements, yet a record is still created, so the pointer
             // is not null.
             EXPECT_NE(s.GroupSms(a, &model), nullptr);
         }},
        {"PtpSms",
         [](ITavrikWebservice& s, const AuthenticationModel* a) {
             const PtpSmsModel model;
             EXPECT_NE(s.PtpSms(a, &model), nullptr);
         }},
        {"GetCredit", [](ITavrikWebservice& s, const AuthenticationModel* a) { EXPECT_EQ(s.GetCredit(a), 1); }},
        {"GetDiscountCredit",
         [](ITavrikWebservice& s, const AuthenticationModel* a) { EXPECT_EQ(s.GetDiscountCredit(a), 1); }},
        {"GetPanelExpireDate",
         [](ITavrikWebservice& s, const AuthenticationModel* a) {
             const auto date = s.GetPanelExpireDate(a);
             // Leaves only this lambda, not the test, and guards the dereference below. ASSERT
             // macros need a function returning void, as these are.
             ASSERT_NE(date, nullptr);
             EXPECT_EQ(date->text(), kDateText);
         }},
        {"GetReceiveSms",
         [](ITavrikWebservice& s, const AuthenticationModel* a) {
             // Null stands for a parameter that is not given. The result is empty because the text
             // 1 contains no item elements.
             EXPECT_TRUE(s.GetReceiveSms(a, nullptr, nullptr).empty());
         }},
        {"ResetReceiveSmsVisitedStatus",
         [](ITavrikWebservice& s, const AuthenticationModel* a) {
             // The text 1 reads as true for a boolean result.
             EXPECT_TRUE(s.ResetReceiveSmsVisitedStatus(a, nullptr, nullptr));
         }},
        {"GetSmsDelivery",
         [](ITavrikWebservice& s, const AuthenticationModel* a) {
             EXPECT_TRUE(s.GetSmsDelivery(a, {4, 5}).empty());
         }},
        {"GetSmsDeliveryWithClientId",
         [](ITavrikWebservice& s, const AuthenticationModel* a) {
             EXPECT_NE(s.GetSmsDeliveryWithClientId(a, 6), nullptr);
         }},
        {"GetServertime",
         [](ITavrikWebservice& s, const AuthenticationModel* a) { EXPECT_EQ(s.GetServertime(a), "1"); }},
        {"GetSenderNumbers",
         [](ITavrikWebservice& s, const AuthenticationModel* a) { EXPECT_TRUE(s.GetSenderNumbers(a).empty()); }},
    };
    return calls;
}

// The proxy and the registration state every operation's result type apart;
// calling each once shows that they agree, and that they name the same
// operations in the same order.
TEST_F(InvokerTest, EveryRegisteredOperationIsCalledThroughItsProxyFunction) {
    // The pointer from find can be followed because SetUp has registered the interface.
    const InterfaceInfo& iface = *InterfaceRegistry::instance().find("ITavrikWebservice");
    const auto& calls = proxyCalls();
    // Has to be fatal: the loop uses one index for both lists and would run past the end of the
    // shorter one.
    ASSERT_EQ(calls.size(), iface.operations.size()) << "an operation without a proxy function, or one too many";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& name = iface.operations[i].name;
        ASSERT_EQ(calls[i].first, name) << "operation " << i;
        // Only a date-time result needs a text of its own, as 1 is no date.
        const std::string text = iface.operations[i].result->kind == Kind::DateTime ? kDateText : "1";
        server.enqueue(xmlReply(200, "OK",
                                envelope("<" + name + "Response xmlns=\"" + kNs + "\"><" + name + "Result>" + text +
                                         "</" + name + "Result></" + name + "Response>")));
        // Set before the call so that a check failing inside the lambda also names the operation.
        SCOPED_TRACE(name);
        calls[i].second(service, &security);
        // Each call sends exactly one request, so the index of the operation is also that of its
        // request.
        const auto request = server.request(i);
        EXPECT_EQ(request.header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/" + name + "\"");
        EXPECT_NE(request.body.find("<SOAP-ENV:Body><" + name + " xmlns="), std::string::npos);
    }
}

// Catches only the library's Error; another exception passes through and fails the test. A normal
// end gives "(no error)".
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Storage for another type than the registered result would be written over
// (a string read into an int's storage); the call fails before it sends.
TEST_F(InvokerTest, ResultStorageOfAnotherTypeFailsTheCallBeforeAnythingIsSent) {
    // Refers to security without owning it, so the record must outlive the calls.
    const std::array<ValueRef, 1> arguments{registration::refOf(&security)};
    std::int32_t number = 0;
    std::string text;
    std::unique_ptr<Remotable> record;
    ArrayOfLong ids;
    // Each row pairs an operation with storage of a wrong type: a different scalar, none at all, a
    // record for a date, and one array type for another. The message names the registered type
    // first and the offered one second.
    const struct {
        const char* operation;
        ResultRef storage;
        const char* error;
    } cases[] = {
        {"GetServertime", ResultRef::to<std::int32_t>(number), "Operation GetServertime returns string, not int"},
        {"GetCredit", ResultRef::to<std::string>(text), "Operation GetCredit returns int, not string"},
        {"GetCredit", ResultRef(), "Operation GetCredit returns int, not nothing"},
        {"GetPanelExpireDate", ResultRef::to<ReturnSmsResult>(record),
         "Operation GetPanelExpireDate returns dateTime, not ReturnSmsResult"},
        {"GetSenderNumbers", ResultRef::to<ArrayOfLong>(ids),
         "Operation GetSenderNumbers returns ArrayOfString, not ArrayOfLong"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { invoker.call("ITavrikWebservice", c.operation, arguments, c.storage); }), c.error);
    // No reply was queued, and none was needed, since each call failed before sending.
    EXPECT_EQ(server.requestCount(), 0u);

    // Reading a response checks alike, before anything is written.
    const OperationInfo& getCredit = *InterfaceRegistry::instance().find("ITavrikWebservice")->operation("GetCredit");
    // The response is valid and holds 5, so the storage type is the only thing that can fail.
    EXPECT_EQ(errorOf([&] { readResponse(getCredit, creditResponse(5), ResultRef::to<std::string>(text)); }),
              "Operation GetCredit returns int, not string");
    // The storage offered above still has its first values, so no partial write took place.
    EXPECT_EQ(text, "");
    EXPECT_EQ(number, 0);
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(ids.empty());
}

// Each call names its interface and operation: the same operation name in
// another interface is that interface's, and an unknown name fails even
// right after a call of a known one.
TEST_F(InvokerTest, EachCallIsForTheInterfaceAndOperationItNames) {
    // The registry is one for the whole process, so the interface is added only once even if the
    // test is repeated.
    static std::once_flag once;
    std::call_once(once, [] {
        InterfaceInfo info;
        info.name = "IOtherCredit";
        info.ns = "urn:other";
        // The placeholder is replaced with the operation's name, which gives urn:other/GetCredit.
        info.soapAction = "urn:other/%operationName%";
        // The same operation name, parameter and result as in the service's own interface, so only
        // the namespace and the action tell the two apart.
        info.operations = {operation<std::int32_t>("GetCredit", {parameter<AuthenticationModel>("security")},
                                                   R"([ReturnName="GetCreditResult"])")};
        InterfaceRegistry::instance().add(std::move(info));
    });
    server.setDefaultReply(xmlReply(200, "OK", creditResponse(5)));
    const std::array<ValueRef, 1> arguments{registration::refOf(&security)};
    std::int32_t number = 0;
    const auto call = [&](const char* iface, const char* op) {
        return errorOf([&] { invoker.call(iface, op, arguments, ResultRef::to<std::int32_t>(number)); });
    };
    EXPECT_EQ(call("ITavrikWebservice", "GetCredit"), "(no error)");
    EXPECT_EQ(call("IOtherCredit", "GetCredit"), "(no error)");
    // The other interface does have this operation, so the lookup must not go beyond the one that
    // is named.
    EXPECT_EQ(call("IOtherCredit", "GetDiscountCredit"), "Operation GetDiscountCredit not registered");
    EXPECT_EQ(call("INone", "GetCredit"), "Interface INone not registered");
    EXPECT_EQ(call("ITavrikWebservice", "GetCredit"), "(no error)");
    // Five calls were made, and the two with unknown names sent nothing. The assertion is fatal
    // because requests 0 to 2 are read next.
    ASSERT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(server.request(0).header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/GetCredit\"");
    EXPECT_EQ(server.request(1).header("SOAPAction"), "\"urn:other/GetCredit\"");
    EXPECT_NE(server.request(1).body.find("<GetCredit xmlns=\"urn:other\">"), std::string::npos);
    EXPECT_EQ(server.request(2).header("SOAPAction"), "\"" + kNs + "ITavrikWebservice/GetCredit\"");
}

// A record of the test's own whose first array member is registered inline.
class Batch : public Remotable {
public:
    const ArrayOfLong& inlineIds() const { return inline_; }
    void setInlineIds(ArrayOfLong v) { inline_ = std::move(v); }
    const ArrayOfLong& wrappedIds() const { return wrapped_; }
    void setWrappedIds(ArrayOfLong v) { wrapped_ = std::move(v); }

private:
    ArrayOfLong inline_, wrapped_;
};

void registerBatch() {
    static std::once_flag once;
    std::call_once(once, [] {
        TypeRegistry::instance().addRecord<Batch>(
            "Batch", "urn:batch",
            {
                member("Inline", &Batch::inlineIds, &Batch::setInlineIds, R"([ArrayItemName="id"])", Flag::Unbounded),
                member("Wrapped", &Batch::wrappedIds, &Batch::setWrappedIds, R"([ArrayItemName="id"])"),
            });
        InterfaceInfo info;
        info.name = "IBatch";
        info.ns = "urn:batch";
        info.soapAction = "urn:batch/%operationName%";
        // Put takes a Batch and returns one, so a single call covers both writing and reading.
        info.operations = {operation<Batch>("Put", {parameter<Batch>("batch")}, R"([ReturnName="PutResult"])")};
        InterfaceRegistry::instance().add(std::move(info));
    });
}

// The Unbounded flag of a member drops the wrapper both ways: one element per
// entry, named after the member, written and read among the other members.
TEST_F(InvokerTest, AnUnboundedMemberIsWrittenAndReadInline) {
    registerBatch();
    Batch batch;
    // The values are not in ascending order, so the check on the request also shows that entries
    // keep their order.
    batch.setInlineIds({3, 2});
    batch.setWrappedIds({4});
    // The Inline elements stand on both sides of Wrapped: the reader has to gather them into one
    // list, 7 then 8, and ignore the spaces around the 8.
    server.enqueue(xmlReply(200, "OK",
                            envelope("<PutResponse xmlns=\"urn:batch\"><PutResult><Inline>7</Inline>"
                                     "<Wrapped><id>9</id></Wrapped><Inline> 8 </Inline></PutResult></PutResponse>")));
    // Starts out null; the call creates the record and hands its ownership over here.
    std::unique_ptr<Remotable> result;
    const std::array<ValueRef, 1> arguments{registration::refOf(&batch)};
    invoker.call("IBatch", "Put", arguments, ResultRef::to<Batch>(result));

    EXPECT_NE(server.request(0).body.find("<batch><Inline>3</Inline><Inline>2</Inline><Wrapped><id>4</id></Wrapped>"
                                          "</batch>"),
              std::string::npos)
        << server.request(0).body;
    ASSERT_NE(result, nullptr);
    // The cast is valid because the storage was declared for Batch and the pointer was checked
    // just before.
    const auto& read = static_cast<const Batch&>(*result);
    EXPECT_EQ(read.inlineIds(), (ArrayOfLong{7, 8}));
    EXPECT_EQ(read.wrappedIds(), ArrayOfLong{9});
}

}  // namespace
}  // namespace tavrik
