// The exchange list and the armed faults over real HTTP: each request is
// kept with its raw text (password hidden), its fields and how it ended;
// each fault kind does what it says to the next request, and only to it.
#include "admin/repeat_command.h"
#include "curl_client.h"
#include "manual_clock.h"
#include "raw_connection.h"
#include "running_server.h"
#include "soap/exchange_log.h"
#include "soap_envelopes.h"
#include "test_accounts.h"
#include "xml_well_formed.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh server, so exchange, message and fault rule numbers start anew and can be
// written out in the checks. SOAP calls go to the service endpoint with a login in the envelope,
// admin calls to the sandbox API with a bearer token. Both share one client.
class Exchanges : public ::testing::Test {
protected:
    ManualClock clock;
    Account alice = testAccount("alice", 1000);
    Account bob = testAccount("bob", 1000);
    RunningServer server{{alice, bob}, clock};
    CurlClient client;

    std::string api(const std::string& path) const { return server.baseUrl() + "/_sandbox/api/" + path; }
    std::string auth() const { return std::string("Authorization: Bearer ") + RunningServer::adminToken; }
    HttpResult get(const std::string& path) { return client.request(api(path), {auth()}); }
    HttpResult post(const std::string& path, const std::string& json) {
        return client.request(api(path), {auth(), "Content-Type: application/json"}, &json);
    }
    HttpResult soap(const Account& who, const std::string& operation, const std::string& children = "") {
        return client.post(server.endpointUrl(),
                           clientEnvelope(operation, security(who.username, who.password) + children),
                           actionOf(operation));
    }
    // numbers must come already wrapped in string elements, and text goes in unescaped, so both
    // have to be valid XML.
    static std::string model(const std::string& numbers, const std::string& text = "Hello") {
        return "<model><SenderNumber>10001370</SenderNumber><Numbers>" + numbers + "</Numbers><Message>" + text +
               "</Message></model>";
    }
    // Asks the provider directly instead of over HTTP, so that reading the credit neither adds an
    // exchange nor uses up an armed fault.
    std::int32_t credit(const Account& who) { return server.provider().credit(loginOf(who)); }
};

TEST_F(Exchanges, KeepsEachRequestWithItsFieldsAndOutcomeThePasswordHidden) {
    // The four requests end in four ways: accepted, refused with a verdict, refused as a SOAP
    // fault for the login, and refused with HTTP 415 before any operation runs. They become
    // exchanges 1 to 4.
    ASSERT_EQ(soap(alice, "GroupSms", model("<string>09121234567</string><string>09351234567</string>")).status, 200);
    soap(alice, "GroupSms", model("<string>09990000004</string>"));
    soap(Account{"alice", "wrong-password"}, "GetCredit");
    const std::string bad = "not xml at all";
    client.request(server.endpointUrl(), {"Content-Type: text/plain"}, &bad);

    const std::string list = get("exchanges").body;
    // The comma closes the number, so that a total of 40 would not pass for 4.
    EXPECT_NE(list.find("\"total\":4,"), std::string::npos) << list;
    const std::string refused = get("exchanges?refused=1").body;
    EXPECT_NE(refused.find("\"total\":3,"), std::string::npos) << refused;
    EXPECT_NE(refused.find("\"outcome\":\"Filtered\""), std::string::npos);
    EXPECT_NE(refused.find("\"outcome\":\"fault: The user name or password is incorrect.\""), std::string::npos);
    EXPECT_NE(refused.find("\"outcome\":\"HTTP 415: The Content-Type is 'text/plain'"), std::string::npos) << refused;
    EXPECT_NE(get("exchanges?verdict=Filtered").body.find("\"total\":1,"), std::string::npos);
    // The filtered send and the wrong login both count for alice, as the account is the one named
    // in the envelope. The plain text request names none and is left out.
    EXPECT_NE(get("exchanges?account=alice&refused=1").body.find("\"total\":2,"), std::string::npos);

    const HttpResult first = get("exchanges/1");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body.find(alice.password), std::string::npos) << "the password shows";
    EXPECT_NE(first.body.find("\\u003cPassword>***\\u003c/Password>"), std::string::npos) << first.body;
    EXPECT_EQ(first.body.find("REMOTE_ADDR"), std::string::npos) << "a header that never crossed the wire";
    // Fields are pairs of path and value in a list, not a map, so both recipients are kept under
    // the same path.
    EXPECT_NE(first.body.find("[\"model/Numbers/string\",\"09351234567\"]"), std::string::npos);
    EXPECT_NE(first.body.find("[\"security/Password\",\"***\"]"), std::string::npos);
    EXPECT_NE(first.body.find("\\u003cStatus>Successful\\u003c/Status>"), std::string::npos);
    // The command repeats the send with its user but without the password.
    EXPECT_NE(first.body.find("\"command\":\"tavrik --address " + server.endpointUrl() +
                              " --user alice send --from 10001370 --to 09121234567,09351234567 --text Hello\""),
              std::string::npos)
        << first.body;
    EXPECT_EQ(get("exchanges/99").status, 404);

    // Credentials in headers are left out of the raw request too.
    const std::string call = clientEnvelope("GetCredit", security(alice.username, alice.password));
    // The three extra headers are logged differently: Authorization and Cookie must vanish, while
    // X-Kept shows that other headers are still recorded.
    client.request(server.endpointUrl(),
                   {"Content-Type: text/xml; charset=utf-8", "Authorization: Basic c2VjcmV0LWJhc2lj",
                    "Cookie: session=secret-cookie", "X-Kept: visible"},
                   &call);
    // Number 5 although admin calls were made in between: those are not logged as exchanges.
    const std::string logged = get("exchanges/5").body;
    EXPECT_NE(logged.find("X-Kept: visible"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("c2VjcmV0LWJhc2lj"), std::string::npos);
    EXPECT_EQ(logged.find("secret-cookie"), std::string::npos);

    // A sent message's detail holds its state history and its request.
    const std::string sentId = std::to_string(SmsProvider::firstTavId);
    EXPECT_NE(get("sent/" + sentId).body.find("\"history\":[{\"state\":\"InQueue\""), std::string::npos);
    // The history grows with the manual clock: only after the settle time does it hold Sent beside
    // InQueue.
    clock.advance(defaultSettleTime);
    const std::string settled = get("sent/" + sentId).body;
    EXPECT_NE(settled.find("{\"state\":\"Sent\","), std::string::npos) << settled;
    // The message points back to the exchange that brought it, here the first.
    EXPECT_NE(settled.find("\"exchange\":{\"id\":1,"), std::string::npos);
}

TEST_F(Exchanges, TheOperatorSetsADeliveryStateThatHoldsFromThenOn) {
    // The number is one whose message stays queued by itself, so the state seen below can come
    // only from the operator.
    soap(alice, "GroupSms", model("<string>09991000002</string>"));  // never settles
    const std::string id = std::to_string(SmsProvider::firstTavId);
    EXPECT_EQ(post("sent/" + id + "/state", "{\"state\":\"NotDeliverdDelay\"}").status, 200);
    // The client must see the operator's state through the ordinary SOAP call, not only on the
    // admin side.
    const std::string delivery = soap(alice, "GetSmsDelivery", "<tavIds><long>" + id + "</long></tavIds>").body;
    EXPECT_NE(delivery.find("<SmsStatus>NotDeliverdDelay</SmsStatus>"), std::string::npos) << delivery;
    EXPECT_NE(get("sent/" + id).body.find("\"state\":\"NotDeliverdDelay\",\"at\""), std::string::npos);
    EXPECT_NE(get("sent/" + id).body.find("\"by\":\"the operator\""), std::string::npos);
    // A state name that does not exist is a bad request, whereas a valid state for an unknown
    // message is not found.
    EXPECT_EQ(post("sent/" + id + "/state", "{\"state\":\"Delivered\"}").status, 400);
    EXPECT_EQ(post("sent/1/state", "{\"state\":\"Sent\"}").status, 404);
}

// The rules are armed one after another and numbered in that order, which the list at the end
// relies on. Each has a count of 1, so it must be used up before the next step; an added or moved
// rule shifts the numbers.
TEST_F(Exchanges, EachFaultKindChangesTheNextRequestAndIsMarked) {
    const std::string numbers = "<string>09121234567</string>";
    const std::int32_t before = credit(alice);

    ASSERT_EQ(post("faults", "{\"kind\":\"Status503\",\"count\":1}").status, 201);
    const HttpResult unavailable = soap(alice, "GetCredit");
    EXPECT_EQ(unavailable.status, 503);
    EXPECT_TRUE(wellFormed(unavailable.body));
    EXPECT_EQ(soap(alice, "GetCredit").status, 200) << "the fault outlived its count";

    post("faults", "{\"kind\":\"Status500\",\"count\":1,\"account\":\"bob\"}");
    // Alice's request passes a rule meant for bob without using up its count, so bob still meets
    // it afterwards.
    EXPECT_EQ(soap(alice, "GetCredit").status, 200) << "another account's fault met alice";
    EXPECT_EQ(soap(bob, "GetCredit").status, 500);

    post("faults", "{\"kind\":\"MalformedXml\",\"count\":1}");
    const HttpResult malformed = soap(alice, "GroupSms", model(numbers));
    EXPECT_EQ(malformed.status, 200);
    EXPECT_FALSE(wellFormed(malformed.body)) << malformed.body;
    // The answer looks like a success by its status, yet nothing was charged. The dropped answer
    // below is the opposite case.
    EXPECT_EQ(credit(alice), before) << "a malformed answer's send was recorded";

    post("faults", "{\"kind\":\"Verdict\",\"verdict\":\"InsufficientCredit\",\"count\":1}");
    // A verdict applies only to sends. This call goes through and leaves the rule armed for the
    // GroupSms that follows.
    EXPECT_EQ(soap(alice, "GetCredit").status, 200) << "a verdict met an operation that is not a send";
    const std::string verdict = soap(alice, "GroupSms", model(numbers)).body;
    EXPECT_NE(verdict.find("<Status>InsufficientCredit</Status>"), std::string::npos) << verdict;
    EXPECT_EQ(credit(alice), before);

    // The answer is lost, but the send was done and charged. (On a fresh
    // connection: libcurl sends again once when a kept-alive one dies.)
    post("faults", "{\"kind\":\"DropAnswer\",\"count\":1}");
    CurlClient fresh;
    // The client gets no HTTP status at all, only a failed transfer, which it reports by throwing.
    EXPECT_THROW(fresh.post(server.endpointUrl(),
                            clientEnvelope("GroupSms", security(alice.username, alice.password) + model(numbers)),
                            actionOf("GroupSms")),
                 std::runtime_error);
    // One recipient and one part cost 1, and the charge stands although the client never saw the
    // answer.
    EXPECT_EQ(credit(alice), before - 1);
    // Of the three sends so far, the malformed one and the one refused by verdict left no message,
    // so only the dropped one is listed.
    EXPECT_NE(get("sent").body.find("\"total\":1,"), std::string::npos);

    post("faults", "{\"kind\":\"Delay\",\"durationMs\":400,\"count\":1}");
    // The delay passes in real time, so it is measured with the steady clock; the manual clock
    // stands still meanwhile.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(soap(alice, "GetCredit").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);

    post("faults", "{\"kind\":\"Drip\",\"durationMs\":400,\"count\":1}");
    start = std::chrono::steady_clock::now();
    const HttpResult dripped = soap(alice, "GetSenderNumbers");
    // The answer arrives in pieces over the time asked for. The bound is 300 of the 400 ms, and
    // the checks below make sure that the pieces add up to a whole document.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_TRUE(wellFormed(dripped.body)) << dripped.body;
    EXPECT_NE(dripped.body.find("<string>30001370</string>"), std::string::npos);

    // A rule whose count is used up leaves the list by itself.
    EXPECT_EQ(get("faults").body, "{\"faults\":[]}");
    // The exchanges keep the name and number of the rule that touched them even after the rule is
    // gone.
    const std::string touched = get("exchanges?limit=1000").body;
    for (const char* fault :
         {"Status503 (rule 1)", "Status500 (rule 2)", "MalformedXml (rule 3)", "Verdict InsufficientCredit (rule 4)",
          "DropAnswer (rule 5)", "Delay 400 ms (rule 6)", "Drip 400 ms (rule 7)"})
        EXPECT_NE(touched.find(fault), std::string::npos) << fault;
}

TEST_F(Exchanges, AShareOfRequestsAndDisarming) {
    // With a share and no count the rule stays until it is removed.
    const HttpResult armed = post("faults", "{\"kind\":\"Status500\",\"sharePercent\":50}");
    ASSERT_EQ(armed.status, 201) << armed.body;
    int failed = 0;
    // The comparison adds 1 for each request answered with 500 and 0 for the others.
    for (int i = 0; i < 60; ++i) failed += soap(alice, "GetCredit").status == 500;
    // Half of 60 is 30. Anything from 6 to 54 passes, so the test does not hang on exactly which
    // requests are hit.
    EXPECT_GT(failed, 5);
    EXPECT_LT(failed, 55);
    // The rule's own count must agree with the failures the client saw. The admin call itself does
    // not meet the fault.
    EXPECT_NE(get("faults").body.find("\"touched\":" + std::to_string(failed)), std::string::npos);
    // The first rule of a fresh server has number 1. After its removal ten requests in a row must
    // succeed.
    EXPECT_EQ(client.requestWithMethod("DELETE", api("faults/1"), {auth()}).status, 200);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(soap(alice, "GetCredit").status, 200);

    // In turn: an unknown kind, a delay without a duration, neither count nor share, a count of 0,
    // a share above 100, a verdict that is no refusal, and a verdict on a kind that takes none.
    for (const auto* body :
         {"{\"kind\":\"Explode\",\"count\":1}", "{\"kind\":\"Delay\",\"count\":1}", "{\"kind\":\"Status500\"}",
          "{\"kind\":\"Status500\",\"count\":0}", "{\"kind\":\"Status500\",\"sharePercent\":101}",
          "{\"kind\":\"Verdict\",\"verdict\":\"Successful\",\"count\":1}",
          "{\"kind\":\"Status500\",\"count\":1,\"verdict\":\"Filtered\"}"})
        EXPECT_EQ(post("faults", body).status, 400) << body;
    EXPECT_EQ(post("faults", "{\"kind\":\"Status500\",\"count\":1,\"account\":\"nobody\"}").status, 404);
    // None of the refused bodies may leave a rule behind.
    EXPECT_EQ(get("faults").body, "{\"faults\":[]}");
}

TEST(HidePasswords, EveryPasswordElementWhateverItsPrefix) {
    // The tags stay as written, prefix, attributes and line breaks included, and only the content
    // becomes ***. An element whose name merely begins with Password, an empty element and the
    // bare word in a text are left alone. Without a closing tag everything to the end is hidden,
    // so a request cut short does not show its password.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<Password>secret</Password>", "<Password>***</Password>"},
        {"<t:Password xmlns:t=\"x\">a&amp;b</t:Password>", "<t:Password xmlns:t=\"x\">***</t:Password>"},
        {"<Password\n>s</Password><Password>t</Password>", "<Password\n>***</Password><Password>***</Password>"},
        {"<Password/><PasswordHint>h</PasswordHint>", "<Password/><PasswordHint>h</PasswordHint>"},
        {"<Message>my Password is x</Message>", "<Message>my Password is x</Message>"},
        {"<Password>cut off", "<Password>***"},
    };
    for (const auto& c : cases) EXPECT_EQ(hidePasswords(c.in), c.out) << c.in;
}

TEST(RepeatCommand, EachOperationAsTavrikWouldBeCalled) {
    const std::string url = "http://127.0.0.1:1370/TavrikWebservice.svc";
    const std::vector<std::pair<std::string, std::string>> login{{"security/Username", "demo"},
                                                                 {"security/Password", "***"}};
    // Puts further fields after the login pair. The list keeps order and repeats, so two
    // tavIds/long entries become "delivery 1 2".
    auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
        auto fields = login;
        fields.insert(fields.end(), more.begin(), more.end());
        return fields;
    };
    const std::string base = "tavrik --address " + url + " --user demo";
    EXPECT_EQ(repeatCommand("GetCredit", login, url), base + " credit");
    EXPECT_EQ(repeatCommand("GetSmsDelivery", with({{"tavIds/long", "1"}, {"tavIds/long", "2"}}), url),
              base + " delivery 1 2");
    // The text is quoted for a shell: the apostrophe closes the quotes, is written as \' and opens
    // them again, and $HOME stays literal inside them. Values without special characters go
    // unquoted.
    EXPECT_EQ(repeatCommand("GroupSms",
                            with({{"model/SenderNumber", "10001370"},
                                  {"model/Numbers/string", "0912"},
                                  {"model/Message", "it's $HOME"},
                                  {"model/SendType", "Flash"}}),
                            url),
              base + " send --from 10001370 --flash --to 0912 --text 'it'\\''s $HOME'");
    // Here each recipient has a text of its own, so the pairs go in as CSV rows on standard input.
    // CSV doubles the inner quotes, which turns say "hi" into "say ""hi""", and the shell's single
    // quotes enclose the whole row.
    EXPECT_EQ(repeatCommand("PtpSms",
                            with({{"model/SenderNumber", "1"},
                                  {"model/Numbers/string", "0912"},
                                  {"model/Message/string", "say \"hi\""}}),
                            url),
              "printf '%s\\n' '0912,\"say \"\"hi\"\"\"' | " + base + " send-each --format csv --file - --from 1");
    EXPECT_EQ(repeatCommand("GetReceiveSms", with({{"startDate", "2024-01-01T00:00:00"}}), url),
              base + " inbox --since 2024-01-01T00:00:00");
    EXPECT_EQ(repeatCommand("Unknown", login, url), "");
}

}  // namespace
