// The admin API and the operator page's files, over real HTTP.
#include "curl_client.h"
#include "manual_clock.h"
#include "running_server.h"
#include "soap_envelopes.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

class AdminFixture : public ::testing::Test {
protected:
    ManualClock clock;
    Account account = testAccount("alice", 100);
    RunningServer server{{account, testAccount("bob", 5)}, clock};
    CurlClient client;

    std::string api(const std::string& path) const { return server.baseUrl() + "/_sandbox/api/" + path; }

    HttpResult adminGet(const std::string& path) {
        return client.request(api(path), {std::string("Authorization: Bearer ") + RunningServer::adminToken});
    }
    HttpResult adminPost(const std::string& path, const std::string& json,
                         const std::string& type = "application/json") {
        return client.request(
            api(path), {std::string("Authorization: Bearer ") + RunningServer::adminToken, "Content-Type: " + type},
            &json);
    }
    HttpResult soap(const std::string& operation, const std::string& children) {
        return client.post(server.endpointUrl(), clientEnvelope(operation, children), actionOf(operation));
    }
    std::string login() const { return security(account.username, account.password); }
};

TEST_F(AdminFixture, EveryApiRouteNeedsTheToken) {
    const std::string json = "{\"set\":1}";
    for (const auto& header : std::vector<std::string>{"", "Authorization: Bearer wrong-token-0123456789",
                                                       "Authorization: Basic dGVzdA==", "Authorization: Bearer ",
                                                       std::string("Authorization: ") + RunningServer::adminToken}) {
        SCOPED_TRACE(header);
        std::vector<std::string> headers{"Content-Type: application/json"};
        if (!header.empty()) headers.push_back(header);
        EXPECT_EQ(client.request(api("accounts"), headers).status, 401);
        EXPECT_EQ(client.request(api("sent"), headers).status, 401);
        EXPECT_EQ(client.request(api("accounts/alice/inbox"), headers).status, 401);
        const HttpResult post = client.request(api("accounts/alice/credit"), headers, &json);
        EXPECT_EQ(post.status, 401);
        EXPECT_NE(post.body.find("\"error\""), std::string::npos);
    }
    EXPECT_EQ(server.provider().credit(loginOf(account)), 100);
    EXPECT_EQ(adminGet("accounts").status, 200);
}

TEST_F(AdminFixture, TheSoapServiceNeverTakesTheToken) {
    for (const std::string& user : {std::string("admin"), account.username}) {
        const HttpResult reply = soap("GetCredit", security(user, RunningServer::adminToken));
        EXPECT_EQ(reply.status, 500) << user;
        EXPECT_NE(reply.body.find("The user name or password is incorrect."), std::string::npos);
    }
    const std::string body = clientEnvelope("GetCredit", security("alice", "wrong"));
    const HttpResult withHeader =
        client.request(server.endpointUrl(),
                       {std::string("Authorization: Bearer ") + RunningServer::adminToken,
                        "Content-Type: text/xml; charset=utf-8", "SOAPAction: " + actionOf("GetCredit")},
                       &body);
    EXPECT_EQ(withHeader.status, 500);
}

TEST_F(AdminFixture, ListsAccountsWithoutPasswordsAndSentMessagesNewestFirstWithTheirState) {
    const HttpResult accounts = adminGet("accounts");
    EXPECT_EQ(accounts.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(accounts.body.find(account.password), std::string::npos);
    EXPECT_NE(accounts.body.find("{\"username\":\"alice\",\"credit\":100,\"discountCredit\":7,"
                                 "\"panelExpireDate\":\"2031-01-02T03:04:05+03:30\","
                                 "\"senderNumbers\":[\"10001370\",\"30001370\"],\"disabledSenderNumbers\":[],"
                                 "\"panelBlocked\":false,\"siteUpdating\":false,\"forbiddenHours\":null}"),
              std::string::npos)
        << accounts.body;

    const std::string model =
        "<model><SenderNumber>10001370</SenderNumber><Numbers><string>09121234567</string>"
        "<string>09991000013</string></Numbers><Message>\"quoted\" &lt;b&gt; سلام</Message></model>";
    ASSERT_EQ(soap("GroupSms", login() + model).status, 200);
    const std::string sent = adminGet("sent").body;
    const auto newest = sent.find("\"tavId\":142337256");
    const auto older = sent.find("\"tavId\":142337255");
    ASSERT_NE(newest, std::string::npos) << sent;
    EXPECT_LT(newest, older);
    EXPECT_NE(sent.find("\"recipient\":\"09991000013\",\"text\":\"\\\"quoted\\\" \\u003cb> سلام\",\"parts\":1,"
                        "\"charge\":1"),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find("\"state\":\"InQueue\""), std::string::npos);
    clock.advance(defaultSettleTime);
    const std::string settled = adminGet("sent").body;
    EXPECT_NE(settled.find("\"state\":\"OpratorFault\""), std::string::npos) << settled;
    EXPECT_NE(settled.find("\"state\":\"Sent\""), std::string::npos);
    EXPECT_NE(adminGet("sent?limit=1").body.find("142337256"), std::string::npos);
    EXPECT_EQ(adminGet("sent?limit=1").body.find("142337255"), std::string::npos);
    EXPECT_EQ(adminGet("sent?limit=0").status, 400);
}

TEST_F(AdminFixture, AnIncomingMessageArrivesThroughGetReceiveSms) {
    soap("GetReceiveSms", login());  // the seeded inbox, now visited
    const HttpResult added =
        adminPost("accounts/alice/inbox",
                  "{\"senderNumber\":\"989350001111\",\"message\":\"\\u0633\\u0644\\u0627\\u0645 from the page\"}");
    EXPECT_EQ(added.status, 201) << added.body;
    const HttpResult received = soap("GetReceiveSms", login());
    EXPECT_NE(received.body.find("<Message>سلام from the page</Message><SenderNumber>989350001111</SenderNumber>"
                                 "<ReceiveNumber>10001370</ReceiveNumber><Id>1005</Id>"),
              std::string::npos)
        << received.body;
    EXPECT_NE(adminGet("accounts/alice/inbox").body.find("\"id\":1005,\"message\":\"سلام from the page\""),
              std::string::npos);
    EXPECT_EQ(adminGet("accounts/bob/inbox").body.find("from the page"), std::string::npos);
}

TEST_F(AdminFixture, CreditAndSettingsChangeWhatTheServiceAnswers) {
    EXPECT_EQ(adminPost("accounts/alice/credit", "{\"set\":7}").status, 200);
    EXPECT_NE(adminPost("accounts/alice/credit", "{\"add\":3, \"discountCredit\": 9}").body.find("\"credit\":10,"),
              std::string::npos);
    EXPECT_EQ(server.provider().credit(loginOf(account)), 10);
    EXPECT_EQ(server.provider().discountCredit(loginOf(account)), 9);

    const std::string model =
        "<model><SenderNumber>30001370</SenderNumber><Numbers><string>09121234567</string></Numbers>"
        "<Message>x</Message></model>";
    const auto statusOfSend = [&] {
        const std::string body = soap("GroupSms", login() + model).body;
        const auto at = body.find("<Status>") + 8;
        return body.substr(at, body.find('<', at) - at);
    };
    const std::vector<std::pair<std::string, std::string>> steps{
        {"{\"siteUpdating\":true}", "SiteUpdating"},
        {"{\"siteUpdating\":false,\"panelBlocked\":true}", "PanelIsBlocked"},
        {"{\"panelBlocked\":false,\"disabledSenderNumbers\":\"30001370\"}", "PrivateNumberIsDisable"},
        {"{\"disabledSenderNumbers\":\"\",\"forbiddenHours\":\"0-24\"}", "ForbiddenHours"},
        {"{\"forbiddenHours\":\"\"}", "Successful"},
    };
    for (const auto& [settings, verdict] : steps) {
        EXPECT_EQ(adminPost("accounts/alice/settings", settings).status, 200) << settings;
        EXPECT_EQ(statusOfSend(), verdict) << settings;
    }
}

TEST_F(AdminFixture, RefusesBadRequestsWithAReasonAndChangesNothing) {
    struct Case {
        const char* path;
        const char* body;
        const char* type;
        long status;
    };
    const Case cases[] = {
        {"accounts/nobody/credit", "{\"set\":1}", "application/json", 404},
        {"accounts/alice/credit", "{\"set\":1}", "text/plain", 415},
        {"accounts/alice/credit", "{\"set\":-1}", "application/json", 400},
        {"accounts/alice/credit", "{\"add\":2147483647}", "application/json", 400},
        {"accounts/alice/credit", "{\"set\":1,\"add\":1}", "application/json", 400},
        {"accounts/alice/credit", "{\"set\":\"1\"}", "application/json", 400},
        {"accounts/alice/credit", "{\"set\":1.5}", "application/json", 400},
        {"accounts/alice/credit", "{\"set\":1", "application/json", 400},
        {"accounts/alice/credit", "{\"set\":1,\"set\":2}", "application/json", 400},
        {"accounts/alice/credit", "{\"credit\":{\"set\":1}}", "application/json", 400},
        {"accounts/alice/settings", "{\"forbiddenHours\":\"7-7\"}", "application/json", 400},
        {"accounts/alice/settings", "{\"disabledSenderNumbers\":\"99\"}", "application/json", 400},
        {"accounts/alice/inbox", "{\"senderNumber\":\"989121234567\",\"message\":\"\"}", "application/json", 400},
        {"accounts/alice/inbox", "{\"senderNumber\":\"abc\",\"message\":\"x\"}", "application/json", 400},
    };
    const std::string before = adminGet("accounts").body;
    for (const auto& c : cases) {
        const HttpResult reply = adminPost(c.path, c.body, c.type);
        EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body;
        EXPECT_EQ(reply.body.rfind("{\"error\":\"", 0), 0u) << reply.body;
    }
    EXPECT_EQ(adminGet("accounts").body, before);
    EXPECT_EQ(server.provider().credit(loginOf(account)), 100);
    EXPECT_EQ(server.provider().inboxOf("alice").size(), 4u);
}

TEST_F(AdminFixture, ServesThePageAtTheRootAndUnderItsOwnPath) {
    for (const std::string path : {"/", "/_sandbox/"}) {
        const HttpResult page = client.get(server.baseUrl() + path);
        EXPECT_EQ(page.status, 200) << path;
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
        EXPECT_NE(page.body.find("<script src=\"/_sandbox/page.js\""), std::string::npos);
    }
    const HttpResult script = client.get(server.baseUrl() + "/_sandbox/page.js");
    EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
    EXPECT_NE(script.body.find("Authorization"), std::string::npos);
    EXPECT_EQ(client.get(server.baseUrl() + "/_sandbox/page.css").contentType, "text/css; charset=utf-8");
    EXPECT_EQ(client.get(server.baseUrl() + "/_sandbox/missing.js").status, 404);
    // The '.' of a file name is itself, not any character.
    EXPECT_EQ(client.get(server.baseUrl() + "/_sandbox/pageXjs").status, 404);
    EXPECT_EQ(client.get(server.baseUrl() + "/_sandbox/page_css").status, 404);
}

}  // namespace
