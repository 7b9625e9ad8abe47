// The admin API as a workbench: texts that no SOAP answer could carry are
// refused, any message can be deleted, lists are paged and searched, a reset
// clears messages, and readings answer 304 while nothing changed.
#include "curl_client.h"
#include "manual_clock.h"
#include "raw_connection.h"
#include "running_server.h"
#include "soap/response.h"
#include "soap_envelopes.h"
#include "test_accounts.h"
#include "time/date_time_text.h"
#include "xml_well_formed.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

std::string authorization() { return std::string("Authorization: Bearer ") + RunningServer::adminToken; }

class Workbench : public ::testing::Test {
protected:
    explicit Workbench(std::unique_ptr<Store> store = nullptr)
            : server(store ? std::move(store)
                           : std::make_unique<MemoryStore>(
                                 seedContents({testAccount("alice", 100000), testAccount("bob", 100000)}, clock.now())),
                     clock) {}

    std::string api(const std::string& path) const { return server.baseUrl() + "/_sandbox/api/" + path; }
    HttpResult get(const std::string& path, const std::vector<std::string>& more = {}) {
        std::vector<std::string> headers{authorization()};
        headers.insert(headers.end(), more.begin(), more.end());
        return client.request(api(path), headers);
    }
    HttpResult post(const std::string& path, const std::string& json) {
        return client.request(api(path), {authorization(), "Content-Type: application/json"}, &json);
    }
    HttpResult remove(const std::string& path) {
        return client.requestWithMethod("DELETE", api(path), {authorization()});
    }
    HttpResult soap(const std::string& user, const std::string& operation, const std::string& children = "") {
        const Account account = testAccount(user, 0);
        return client.post(server.endpointUrl(),
                           clientEnvelope(operation, security(account.username, account.password) + children),
                           actionOf(operation));
    }
    std::vector<std::int64_t> send(const std::string& user, const std::vector<std::string>& numbers,
                                   const std::string& text) {
        std::string list;
        for (const auto& n : numbers) list += "<string>" + n + "</string>";
        const std::string body = soap(user, "GroupSms",
                                      "<model><SenderNumber>10001370</SenderNumber><Numbers>" + list +
                                          "</Numbers><Message>" + text + "</Message></model>")
                                     .body;
        std::vector<std::int64_t> ids;
        for (auto at = body.find("<long>"); at != std::string::npos; at = body.find("<long>", at + 1))
            ids.push_back(std::stoll(body.substr(at + 6)));
        return ids;
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    ManualClock clock;
    RunningServer server;
    CurlClient client;
};

TEST_F(Workbench, RefusesEveryTextAnAnswerCannotCarryAndChangesNothing) {
    // JSON escapes and raw bytes: C0 controls, NUL, U+FFFE and U+FFFF, a
    // lone surrogate, bytes that are not UTF-8, an overlong form.
    const std::string bodies[] = {
        "{\"senderNumber\":\"989121234567\",\"message\":\"a\\u0001b\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"a\\u0000\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"\\ufffe\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"\\uffff\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"\\ud800\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"caf\xff\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"\xc0\xaf\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"\xed\xa0\x80\"}",
        "{\"senderNumber\":\"989121234567\",\"message\":\"ok\",\"receiveNumber\":\"1\\u001b\"}",
        "{\"senderNumber\":\"989121234567\",\"lines\":\"fine\\nbad \\u0002 line\\nfine\"}",
        "{\"senderNumber\":\"0\",\"message\":\"x\"}",
        "{\"senderNumber\":\"99999999999999999999\",\"message\":\"x\"}",
    };
    const std::string before = get("accounts/alice/inbox").body;
    for (const auto& body : bodies) {
        const HttpResult reply = post("accounts/alice/inbox", body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.body.rfind("{\"error\":", 0), 0u) << reply.body;
    }
    EXPECT_EQ(get("accounts/alice/inbox").body, before);
    // What XML does carry is taken: tab, line ends, the last characters of
    // the planes, a character beyond the first plane.
    const HttpResult fine =
        post("accounts/alice/inbox",
             "{\"senderNumber\":\"989121234567\",\"message\":\"a\\tb\\r\\nc \\ufffd \\ud83d\\ude00\"}");
    EXPECT_EQ(fine.status, 201) << fine.body;
    const HttpResult received = soap("alice", "GetReceiveSms");
    EXPECT_TRUE(wellFormed(received.body)) << received.body;
    EXPECT_NE(received.body.find("\xf0\x9f\x98\x80"), std::string::npos);
}

TEST_F(Workbench, AddsManyInboxMessagesFromLinesAllOrNone) {
    const HttpResult added = post("accounts/bob/inbox",
                                  "{\"senderNumber\":\"989121234567\",\"lines\":"
                                  "\"first\\r\\n\\n  \\nsecond\\nسوم\"}");
    ASSERT_EQ(added.status, 201) << added.body;
    EXPECT_EQ(count(added.body, "\"id\":"), 3u);
    const std::string inbox = get("accounts/bob/inbox").body;
    EXPECT_NE(inbox.find("\"total\":7"), std::string::npos) << inbox;
    // Newest first.
    EXPECT_LT(inbox.find("سوم"), inbox.find("second"));
    EXPECT_LT(inbox.find("second"), inbox.find("first"));
}

TEST_F(Workbench, PagesNewestFirstWithATotalAndACursorAndSearches) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        const auto sent = send("alice", {"09121234567", "09351110000"}, "order " + std::to_string(i));
        ids.insert(ids.end(), sent.begin(), sent.end());
        clock.advance(1s);
    }
    const auto bobs = send("bob", {"09991000013"}, "Hello Bob");
    ASSERT_EQ(ids.size(), 10u);

    const HttpResult first = get("sent?limit=4");
    EXPECT_NE(first.body.find("\"total\":11,\"next\":" + std::to_string(ids[7])), std::string::npos) << first.body;
    EXPECT_EQ(count(first.body, "\"tavId\":"), 4u);
    EXPECT_LT(first.body.find(std::to_string(bobs[0])), first.body.find(std::to_string(ids[9])));
    const HttpResult second = get("sent?limit=4&before=" + std::to_string(ids[7]));
    EXPECT_EQ(second.body.find("\"tavId\":" + std::to_string(ids[7])), std::string::npos);
    EXPECT_NE(second.body.find("\"tavId\":" + std::to_string(ids[6])), std::string::npos) << second.body;
    const HttpResult last = get("sent?limit=4&before=" + std::to_string(ids[3]));
    EXPECT_EQ(count(last.body, "\"tavId\":"), 3u);
    EXPECT_NE(last.body.find("\"next\":null"), std::string::npos) << last.body;

    clock.advance(defaultSettleTime);
    const struct {
        std::string query;
        std::size_t total;
    } searches[] = {
        {"account=bob", 1},        {"account=alice&number=%2B989351110000", 5},
        {"number=0935111", 5},     {"number=09121234567&text=ORDER%203", 1},
        {"state=OpratorFault", 1}, {"state=NotDeliverdBlackList&account=alice", 5},
        {"text=hello", 1},         {"text=nothing-like-it", 0},
        {"account=nobody", 0},
    };
    for (const auto& search : searches) {
        const HttpResult reply = get("sent?" + search.query);
        EXPECT_NE(reply.body.find("\"total\":" + std::to_string(search.total) + ","), std::string::npos)
            << search.query << ": " << reply.body;
        EXPECT_EQ(count(reply.body, "\"tavId\":"), search.total) << search.query;
    }
    // The time range, in the server's local time with its offset.
    const std::string from = formatLocalDateTime(clock.now() - defaultSettleTime - 2500ms);
    std::string encoded;
    for (const char c : from) encoded += c == '+' ? std::string("%2B") : std::string(1, c);
    EXPECT_NE(get("sent?account=alice&from=" + encoded).body.find("\"total\":4,"), std::string::npos);

    for (const auto* bad : {"limit=0", "limit=1001", "before=x", "state=Delivered", "from=yesterday"})
        EXPECT_EQ(get(std::string("sent?") + bad).status, 400) << bad;
    EXPECT_EQ(get("sent?limit=1000").status, 200);

    post("accounts/alice/inbox", "{\"senderNumber\":\"989127770000\",\"message\":\"Code 4711\"}");
    EXPECT_NE(get("accounts/alice/inbox?number=09127770000").body.find("\"total\":1,"), std::string::npos);
    EXPECT_NE(get("accounts/alice/inbox?text=code").body.find("Code 4711"), std::string::npos);
    const HttpResult page = get("accounts/alice/inbox?limit=2");
    EXPECT_NE(page.body.find("\"total\":5,\"next\":1004"), std::string::npos) << page.body;
    EXPECT_EQ(get("accounts/nobody/inbox").status, 404);
}

TEST_F(Workbench, DeletesAnyMessageAndResetsOneAccountOrAll) {
    const auto ids = send("alice", {"09121234567", "09121234568"}, "x");
    send("bob", {"09121234567"}, "y");
    EXPECT_EQ(remove("sent/" + std::to_string(ids[0])).status, 200);
    EXPECT_EQ(remove("sent/" + std::to_string(ids[0])).status, 404);
    EXPECT_EQ(soap("alice", "GetSmsDelivery", "<tavIds><long>" + std::to_string(ids[0]) + "</long></tavIds>")
                      .body.find("<SmsStatus>NotFound</SmsStatus>") != std::string::npos,
              true);
    EXPECT_EQ(remove("accounts/alice/inbox/1001").status, 200);
    EXPECT_EQ(remove("accounts/alice/inbox/1001").status, 404);
    EXPECT_EQ(remove("accounts/nobody/inbox/1001").status, 404);
    EXPECT_NE(get("accounts/alice/inbox").body.find("\"total\":3,"), std::string::npos);

    EXPECT_EQ(post("reset", "{\"account\":\"alice\"}").status, 200);
    EXPECT_NE(get("sent").body.find("\"total\":1,"), std::string::npos);
    EXPECT_NE(get("accounts/alice/inbox").body.find("\"total\":0,"), std::string::npos);
    EXPECT_NE(get("accounts/bob/inbox").body.find("\"total\":4,"), std::string::npos);
    EXPECT_EQ(post("reset", "{\"account\":\"nobody\"}").status, 404);
    EXPECT_EQ(post("reset", "{}").status, 200);
    EXPECT_NE(get("sent").body.find("\"total\":0,"), std::string::npos);
    EXPECT_NE(get("accounts/bob/inbox").body.find("\"total\":0,"), std::string::npos);
    // New messages still get new identifiers.
    EXPECT_GT(send("alice", {"09121234567"}, "z").front(), ids[1]);
}

TEST_F(Workbench, AReadingAnswers304WhileNothingChanged) {
    // The ETag of every reading is the change tag in quotes.
    const auto etagOf = [&](const std::string&) {
        const std::string changes = get("changes").body;
        const auto at = changes.find("\"tag\":\"") + 7;
        return "\"" + changes.substr(at, changes.find('"', at) - at) + "\"";
    };
    const std::string etag = etagOf("sent");
    EXPECT_EQ(get("sent", {"If-None-Match: " + etag}).status, 304);
    EXPECT_EQ(get("accounts", {"If-None-Match: " + etag}).status, 304);
    send("alice", {"09121234567"}, "x");
    EXPECT_EQ(get("sent", {"If-None-Match: " + etag}).status, 200);
    // While a message is queued the tag moves with the clock, so that the
    // page sees it settle; once all settled it stands still.
    const std::string queued = etagOf("sent");
    clock.advance(defaultSettleTime + 1s);
    EXPECT_EQ(get("sent", {"If-None-Match: " + queued}).status, 200);
    const std::string settled = etagOf("sent");
    clock.advance(10s);
    EXPECT_EQ(get("sent", {"If-None-Match: " + settled}).status, 304);
}

// A store written before such texts were refused (or a state file edited
// by hand): the answers stay well-formed and the page is told.
class PoisonedStore : public Workbench {
protected:
    static std::unique_ptr<Store> poisoned() {
        ManualClock at;
        StoreContents contents = seedContents({testAccount("alice", 100)}, at.now());
        InboxEntry bad;
        bad.sms.id = 2000;
        bad.sms.message = "bad \x01 text \xff";
        bad.sms.senderNumber = 989121234567;
        bad.sms.receiveNumber = "10001370";
        bad.sms.receiveDate = at.now();
        contents.inbox.emplace_back("alice", bad);
        contents.accounts.front().panelExpireDate = "2031-01-02T03:04:05+03:30\x02";
        return std::make_unique<MemoryStore>(std::move(contents));
    }
    PoisonedStore() : Workbench(poisoned()) {}
};

TEST_F(PoisonedStore, AnswersStayWellFormedAndTheValueIsReportedUntilDeleted) {
    const HttpResult received = soap("alice", "GetReceiveSms");
    EXPECT_EQ(received.status, 200);
    EXPECT_TRUE(wellFormed(received.body)) << received.body;
    EXPECT_EQ(count(received.body, "<GetReceiveSmsModel>"), 4u);  // the seeded four, not the bad one
    const HttpResult expiry = soap("alice", "GetPanelExpireDate");
    EXPECT_EQ(expiry.status, 500);
    EXPECT_TRUE(wellFormed(expiry.body)) << expiry.body;
    EXPECT_NE(expiry.body.find("operator page"), std::string::npos);

    const std::string changes = get("changes").body;
    EXPECT_NE(changes.find("inbox message 2000 of 'alice'"), std::string::npos) << changes;
    EXPECT_NE(changes.find("GetPanelExpireDateResult"), std::string::npos) << changes;
    // The page's lists still read as JSON, the bad bytes replaced.
    EXPECT_NE(get("accounts/alice/inbox").body.find("bad \\u0001 text \\ufffd"), std::string::npos);

    EXPECT_EQ(remove("accounts/alice/inbox/2000").status, 200);
    EXPECT_EQ(get("changes").body.find("2000"), std::string::npos);
    EXPECT_EQ(soap("alice", "GetReceiveSms").status, 200);
    EXPECT_EQ(get("changes").body.find("2000"), std::string::npos);
}

TEST(FaultText, QuotedOutsideInputNeverBreaksTheFault) {
    const std::string fault = faultEnvelope("Client", "Unknown SOAPAction '\x01\xff\xc0\x80'.");
    EXPECT_TRUE(wellFormed(fault)) << fault;
}

TEST_F(Workbench, AnUnknownHostGets421OnThePageTheApiAndTheService) {
    const std::string body = clientEnvelope("GetCredit", security("alice", testAccount("alice", 0).password));
    const std::vector<std::string> soapHeaders{"Content-Type: text/xml; charset=utf-8",
                                               "SOAPAction: " + actionOf("GetCredit")};
    for (const std::string& host : std::vector<std::string>{
             "Host: attacker.example", "Host: attacker.example:" + std::to_string(server.port())}) {
        EXPECT_EQ(client.request(server.baseUrl() + "/_sandbox/", {host}).status, 421) << host;
        EXPECT_EQ(client.request(api("accounts"), {host, authorization()}).status, 421);
        std::vector<std::string> headers = soapHeaders;
        headers.push_back(host);
        const HttpResult call = client.request(server.endpointUrl(), headers, &body);
        EXPECT_EQ(call.status, 421);
        EXPECT_TRUE(wellFormed(call.body)) << call.body;
        EXPECT_EQ(client.request(server.endpointUrl() + "?wsdl", {host}).status, 421);
    }
    std::vector<std::string> local = soapHeaders;
    local.push_back("Host: localhost:" + std::to_string(server.port()));
    EXPECT_EQ(client.request(server.endpointUrl(), local, &body).status, 200);
    EXPECT_EQ(get("accounts").status, 200);
    // The refused calls are listed with their reason, and so is a request
    // refused before it was read whole.
    RawConnection raw(server.port());
    raw.send("GET /" + std::string(100 * 1024, 'x') + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    raw.receiveAll();
    const std::string refused = get("exchanges?refused=1").body;
    EXPECT_EQ(count(refused, "\"outcome\":\"HTTP 421: "), 4u) << refused;
    EXPECT_NE(refused.find("\"outcome\":\"HTTP 431: The request line and headers are larger"), std::string::npos)
        << refused;
}

}  // namespace
