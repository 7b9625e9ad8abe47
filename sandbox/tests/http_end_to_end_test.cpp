// The real HTTP server on a loopback port, spoken to with libcurl.
#include "curl_client.h"
#include "manual_clock.h"
#include "running_server.h"
#include "soap/wsdl_document.h"
#include "soap_envelopes.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// Each test gets a server of its own on a real port, with one account, alice, holding a credit of
// 100, and a client that speaks to it through libcurl. The tests check what a client sees: status,
// content type and pieces of the body. The members are built in the order they are declared, so
// the clock and the account must stay above the server that is made from them. They go in the
// reverse order, the client before the server.
class HttpFixture : public ::testing::Test {
protected:
    ManualClock clock;
    Account account = testAccount("alice", 100);
    RunningServer server{{account}, clock};
    CurlClient client;
};

TEST_F(HttpFixture, PublishesTheDescriptionWithTheAddressItWasReachedAt) {
    const HttpResult reply = client.get(server.endpointUrl() + "?wsdl");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/xml; charset=utf-8");
    // The expected address is the very URL the client asked at, so a description with a fixed host
    // or port fails here.
    EXPECT_NE(reply.body.find("<soap:address location=\"" + server.endpointUrl() + "\"/>"), std::string::npos);
    EXPECT_NE(reply.body.find("soapAction=\"" TAVRIK_SERVICE_NAMESPACE "ITavrikWebservice/GroupSms\""),
              std::string::npos);
}

TEST_F(HttpFixture, AnswersAClientRequestInTheOperationsWireForm) {
    const HttpResult reply = client.post(
        server.endpointUrl(), clientEnvelope("GetCredit", security("alice", account.password)), actionOf("GetCredit"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/xml; charset=utf-8");
    // The match runs from the response element to the end of its result, so a prefix on either
    // element or a space between them fails it. The 100 is the credit alice was made with.
    EXPECT_NE(reply.body.find("<GetCreditResponse xmlns=\"" + testNs + "\"><GetCreditResult>100</GetCreditResult>"),
              std::string::npos)
        << reply.body;
}

TEST_F(HttpFixture, RefusesAWrongLoginWithAFaultThatDoesNotEchoThePassword) {
    const HttpResult reply = client.post(
        server.endpointUrl(), clientEnvelope("GetCredit", security("alice", "hunter2")), actionOf("GetCredit"));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.contentType, "text/xml; charset=utf-8");
    EXPECT_NE(reply.body.find("<faultstring xml:lang=\"en\">The user name or password is incorrect.</faultstring>"),
              std::string::npos)
        << reply.body;
    EXPECT_EQ(reply.body.find("hunter2"), std::string::npos);
}

// A client that kept the description asks with its tag and is told 304,
// without the document, while it is the same.
TEST_F(HttpFixture, TheDescriptionCarriesATagAndIsNotSentAgainToWhoeverHoldsIt) {
    const HttpResult first = client.get(server.endpointUrl() + "?wsdl");
    // The tag is computed here from the bytes received, so the server must tag exactly the
    // document it sends, address included.
    const std::string tag = wsdlDocumentTag(first.body);
    // A weak tag, a list that holds the tag and a star all count as a match; a different tag does
    // not. An empty entry sends no header at all.
    const struct {
        std::string ifNoneMatch;
        long status;
    } cases[] = {
        {tag, 304}, {"W/" + tag, 304}, {"\"other\", " + tag, 304}, {"*", 304}, {"\"other\"", 200}, {"", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifNoneMatch);
        const HttpResult reply = client.request(
            server.endpointUrl() + "?wsdl",
            c.ifNoneMatch.empty() ? std::vector<std::string>{} : std::vector{"If-None-Match: " + c.ifNoneMatch});
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.status == 200 ? first.body : "");
    }
    // Another document, another tag.
    EXPECT_NE(wsdlDocumentTag(first.body + " "), tag);
}

TEST_F(HttpFixture, TheDescriptionIsFoundWhateverTheLetterCaseOfItsQuery) {
    for (const char* query : {"?wsdl", "?WSDL", "?Wsdl", "?singleWsdl", "?SINGLEWSDL"}) {
        const HttpResult reply = client.get(server.endpointUrl() + query);
        EXPECT_EQ(reply.status, 200) << query;
        EXPECT_NE(reply.body.find("<wsdl:definitions"), std::string::npos) << query;
    }
}

TEST_F(HttpFixture, TheRootSaysWhereTheServiceIsAndOtherPathsAreNotFoundWithAReason) {
    // The operator page, which names the service's addresses too.
    const HttpResult root = client.get(server.baseUrl() + "/");
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(root.contentType, "text/html; charset=utf-8");
    EXPECT_NE(root.body.find("/TavrikWebservice.svc?wsdl"), std::string::npos);

    const HttpResult missing = client.get(server.baseUrl() + "/other");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("The service is at /TavrikWebservice.svc"), std::string::npos);
    EXPECT_EQ(client.post(server.baseUrl() + "/other", "<x/>", "\"\"").status, 404);
    // The service answers at its own path alone.
    EXPECT_EQ(client.post(server.baseUrl() + "/TavrikWebserviceXsvc", "<x/>", "\"\"").status, 404);
    // Together with the line above, this keeps the dot in the service's path literal: were it a
    // pattern for any character, both paths would reach the service.
    EXPECT_EQ(client.get(server.baseUrl() + "/TavrikWebservice_svc?wsdl").status, 404);
}

}  // namespace
