// The endpoint's reading of client requests, its responses and its faults.
#include "manual_clock.h"
#include "provider/delivery_progression.h"
#include "soap/endpoint.h"
#include "soap/request_values.h"
#include "soap/xml_document.h"
#include "soap_envelopes.h"
#include "test_accounts.h"
#include "xpath_query.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

// Evaluates XPath over a reply with s: (SOAP 1.1) and t: (service) bound.
class Reply {
public:
    // Parsing happens here, so a fault's body goes through the same parser as a normal response.
    // The raw body is kept beside the tree for checks that some text occurs nowhere in it.
    explicit Reply(const SoapReply& reply)
            : status(reply.status), body(reply.body), doc(XmlDocument::parse(reply.body)) {}

    std::vector<std::string> texts(const std::string& path) const { return xpathTexts(doc, prefixes(), path); }
    std::string text(const std::string& path) const { return xpathText(doc, prefixes(), path); }
    // In XPath 1.0 a step without a prefix matches only elements in no namespace. Results
    // therefore have to be asked for with t:, while a SOAP 1.1 fault's faultstring and faultcode
    // are named bare.
    static Prefixes prefixes() { return {{"s", "http://schemas.xmlsoap.org/soap/envelope/"}, {"t", testNs}}; }

    int status;
    std::string body;
    XmlDocument doc;
};

// GoogleTest builds a new fixture for each test, so credit, inbox and identifiers start afresh.
// That is why two tests can both expect 142337255 as the first identifier they are given.
class EndpointFixture : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the clock and the account must
    // stand before the provider that takes them, and the provider before the endpoint. Advancing
    // this clock later changes what the provider answers.
    ManualClock clock;
    Account account = testAccount("alice", 100);
    SmsProvider provider{{account}, clock};
    SoapEndpoint endpoint{provider, testNs};

    // Sends the operation with the SOAPAction that matches it. Tests about a missing or mismatched
    // action call the endpoint directly instead.
    Reply call(const std::string& operation, const std::string& children) {
        return Reply(endpoint.handle(clientEnvelope(operation, children), actionOf(operation)));
    }
    std::string login() const { return security(account.username, account.password); }
};

// Holds two recipients, so a successful send with it costs two credits and returns two
// identifiers.
const std::string groupModel =
    "<model><SenderNumber>10001370</SenderNumber>"
    "<Numbers><string>09121234567</string><string>09351234560</string></Numbers>"
    "<SendOn>2024-05-01T14:03:07.045+03:30</SendOn><SendType>Normal</SendType>"
    "<Message>\xD8\xAA\xD8\xB3\xD8\xAA</Message></model>";

TEST_F(EndpointFixture, GroupSmsAsTheClientSendsIt) {
    const Reply reply = call("GroupSms", login() + groupModel);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.text("/s:Envelope/s:Body/t:GroupSmsResponse/t:GroupSmsResult/t:Status"), "Successful");
    const auto ids = reply.texts("//t:GroupSmsResult/t:TavIds/t:long");
    EXPECT_EQ(ids, (std::vector<std::string>{"142337255", "142337256"}));
    // One credit for each of the two recipients: 100 - 2 = 98.
    EXPECT_EQ(provider.credit(loginOf(account)), 98);
}

// Client identifiers pair with recipients by position: 3 belongs to the first number and 2 to the
// second. Their descending order shows that they are not sorted or matched by value.
TEST_F(EndpointFixture, PtpSmsWithClientIdentifiersThenDeliveryByClientId) {
    const std::string model =
        "<model><SenderNumber>10001370</SenderNumber>"
        "<Numbers><string>09121234567</string><string>09121234568</string></Numbers>"
        "<SendOn>2024-05-01T13:33:07.000+03:30</SendOn><SendType>Normal</SendType>"
        "<YourMessageId><long>3</long><long>2</long></YourMessageId>"
        "<Message><string>PTP 1</string><string>PTP 2</string></Message></model>";
    const Reply sent = call("PtpSms", login() + model);
    ASSERT_EQ(sent.text("//t:PtpSmsResult/t:Status"), "Successful") << sent.body;
    const auto ids = sent.texts("//t:PtpSmsResult/t:TavIds/t:long");
    // Has to stop the test when it fails, because ids[0] and ids[1] are read below.
    ASSERT_EQ(ids.size(), 2u);

    // Asked before the clock moves, so the message is still queued. The answer must also lead back
    // from the client's 3 to the identifier the send returned first.
    const Reply queued = call("GetSmsDeliveryWithClientId", login() + "<yourId>3</yourId>");
    EXPECT_EQ(queued.text("//t:GetSmsDeliveryWithClientIdResult/t:SmsStatus"), "InQueue");
    EXPECT_EQ(queued.text("//t:GetSmsDeliveryWithClientIdResult/t:TavrikId"), ids[0]);
    // Time stands still in this test until it is advanced. Without this step the messages would
    // still be in the queue.
    clock.advance(defaultSettleTime);
    // The second identifier is padded with spaces, which must not spoil the number. The third is
    // 2^63 - 1, the largest signed 64-bit value: it is valid but belongs to no message, so it gets
    // a state of its own and not a fault. One more than it is a fault, as the table of faults
    // below has it.
    const Reply delivered = call("GetSmsDelivery", login() + "<tavIds><long>" + ids[0] + "</long><long> " + ids[1] +
                                                       " </long><long>9223372036854775807</long></tavIds>");
    // The states come back in the order of the identifiers asked for, the unknown one keeping its
    // place.
    EXPECT_EQ(delivered.texts("//t:GetSmsDeliveryResult/t:SmsStatus"),
              (std::vector<std::string>{"Sent", "Sent", "NotFound"}));
}

// Elements are found by namespace and local name. The prefixes differ from the client's, Password
// precedes Username, Message opens the model, and the number sits in an element called s instead
// of string. SendType has spaces around its value, and SendOn is left out.
TEST_F(EndpointFixture, AcceptsOtherPrefixesAndMemberOrder) {
    const std::string body =
        "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Header/><e:Body>"
        "<x:GroupSms xmlns:x=\"" +
        testNs + "\"><x:security><x:Password>" + account.password +
        "</x:Password><x:Username>alice</x:Username></x:security>"
        "<x:model><x:Message>hi</x:Message><x:SendType> Flash </x:SendType><x:Numbers><x:s>9121234567</x:s></x:Numbers>"
        "<x:SenderNumber>30001370</x:SenderNumber></x:model></x:GroupSms></e:Body></e:Envelope>";
    // With no SOAPAction given, the operation has to be recognised from the element in the Body
    // alone.
    const Reply reply(endpoint.handle(body, std::nullopt));
    EXPECT_EQ(reply.text("//t:GroupSmsResult/t:Status"), "Successful") << reply.body;
}

// A parser may hand over one text in several pieces, split at comments, CDATA sections, processing
// instructions and references. Reading just the first piece would turn "a<!-- c -->b" into "a"
// where "ab" is expected.
TEST_F(EndpointFixture, ATextIsReadWholeWhateverItIsWrittenIn) {
    const struct {
        // Raw XML, pasted into the Message element without escaping.
        std::string written;
        // The same text decoded to UTF-8. For example, &#x41; becomes A, and &#1587; is U+0633,
        // the two bytes D8 B3.
        std::string read;
    } cases[] = {
        {"plain", "plain"},     {"a&amp;b&#x41;&#1587;&lt;", "a&bA\xD8\xB3<"},
        {"a<!-- c -->b", "ab"}, {"<![CDATA[x<y]]>z", "x<yz"},
        {"a<?pi x?>b", "ab"},   {" ", " "},
    };
    for (const auto& c : cases) {
        // The login's texts too: "ali" + "ce" is alice.
        const std::string body = clientEnvelope(
            "GroupSms", "<security><Username>ali<!-- -->ce</Username><Password>" + account.password +
                            "</Password></security><model xml:lang='en'><SenderNumber>10001370</SenderNumber>"
                            "<Numbers><string>09121234567</string></Numbers><Message>" +
                            c.written + "</Message></model>");
        const SoapReply reply = endpoint.handle(body, std::nullopt);
        EXPECT_EQ(Reply(reply).text("//t:GroupSmsResult/t:Status"), "Successful") << c.written << reply.body;
        // The endpoint reports the fields it read as pairs of path and value, the path starting
        // below the operation element. This shows the decoded text itself, which the response does
        // not carry.
        const auto field = std::find_if(reply.fields.begin(), reply.fields.end(),
                                        [](const auto& field) { return field.first == "model/Message"; });
        // Ends the test before the end iterator would be dereferenced.
        ASSERT_NE(field, reply.fields.end());
        // The case of a single space shows that a message text is kept as it is, unlike a SendType
        // or a number, where surrounding spaces are ignored.
        EXPECT_EQ(field->second, c.read) << c.written;
        EXPECT_EQ(reply.account, "alice");
    }
    // An XML Schema boolean may be written 1 as well as true, so both spellings of xsi:nil need a
    // test; "true" is used further down. The xml:lang before it means that nil cannot be taken for
    // granted as the first attribute.
    const SoapReply nil = endpoint.handle(
        clientEnvelope("GroupSms", login() + "<model xml:lang='en' xsi:nil='1'><SenderNumber>10001370</SenderNumber>"
                                             "<Numbers><string>09121234567</string></Numbers></model>"),
        std::nullopt);
    EXPECT_EQ(Reply(nil).text("//t:GroupSmsResult/t:Status"), "ArgumentIsNullOrIncorrect");
}

// A send's result has a Status to carry a refusal, so a wrong password here is a normal response
// with status 200. GetCredit has no such place, and the same mistake there is a fault with status
// 500.
TEST_F(EndpointFixture, VerdictsComeAsStatusWithoutIdentifiers) {
    const Reply reply = call("GroupSms", security("alice", "not-it") + groupModel);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.text("//t:GroupSmsResult/t:Status"), "ArgumentIsNullOrIncorrect");
    EXPECT_TRUE(reply.texts("//t:TavIds").empty());
    // The rejected password must not be echoed anywhere in the reply.
    EXPECT_EQ(reply.body.find("not-it"), std::string::npos);
    // An absent model and a nil one get the same verdict.
    EXPECT_EQ(call("GroupSms", login()).text("//t:GroupSmsResult/t:Status"), "ArgumentIsNullOrIncorrect");
    EXPECT_EQ(call("GroupSms", login() + "<model xsi:nil=\"true\"/>").text("//t:GroupSmsResult/t:Status"),
              "ArgumentIsNullOrIncorrect");
}

// The second number is what draws the warning. A warning does not refuse the send, so both
// recipients still get identifiers.
TEST_F(EndpointFixture, AWarningCarriesItsTextAndTheIdentifiers) {
    const std::string model =
        "<model><SenderNumber>10001370</SenderNumber>"
        "<Numbers><string>09121234567</string><string>09990000012</string></Numbers><Message>hi</Message></model>";
    const Reply reply = call("GroupSms", login() + model);
    EXPECT_EQ(reply.text("//t:GroupSmsResult/t:Status"), "Warning");
    EXPECT_EQ(reply.text("//t:GroupSmsResult/t:WarningMessage"),
              "Simulated: the text was sent, and a warning was recorded for it.");
    EXPECT_EQ(reply.texts("//t:GroupSmsResult/t:TavIds/t:long"), (std::vector<std::string>{"142337255", "142337256"}));
}

TEST_F(EndpointFixture, AccountOperations) {
    EXPECT_EQ(call("GetCredit", login()).text("//t:GetCreditResponse/t:GetCreditResult"), "100");
    EXPECT_EQ(call("GetDiscountCredit", login()).text("//t:GetDiscountCreditResult"), "7");
    EXPECT_EQ(call("GetPanelExpireDate", login()).text("//t:GetPanelExpireDateResult"), account.panelExpireDate);
    EXPECT_EQ(call("GetSenderNumbers", login()).texts("//t:GetSenderNumbersResult/t:string"), account.senderNumbers);
    // Only the presence of a time is checked, not its value or format.
    EXPECT_FALSE(call("GetServertime", login()).text("//t:GetServertimeResult").empty());
}

// The order of calls matters: reading the inbox marks its messages visited, a second read then
// finds none, and the reset makes them readable again.
TEST_F(EndpointFixture, InboxWithNilAndGivenPeriods) {
    const std::string nilPeriod = "<startDate xsi:nil=\"true\"/><endDate xsi:nil=\"true\"/>";
    // Nothing has been visited yet, so there is nothing to reset and the answer is false.
    EXPECT_EQ(call("ResetReceiveSmsVisitedStatus", login() + nilPeriod).text("//t:ResetReceiveSmsVisitedStatusResult"),
              "false");
    const Reply all = call("GetReceiveSms", login() + nilPeriod);
    const auto dates = all.texts("//t:GetReceiveSmsResult/t:GetReceiveSmsModel/t:ReceiveDate");
    // Also guards dates.back() below, which is undefined on an empty list.
    ASSERT_GE(dates.size(), 3u);
    EXPECT_EQ(all.texts("//t:GetReceiveSmsModel/t:Message").size(), dates.size());
    EXPECT_EQ(all.texts("//t:GetReceiveSmsModel/t:IsRelayed").size(), dates.size());
    EXPECT_TRUE(call("GetReceiveSms", login() + nilPeriod).texts("//t:GetReceiveSmsModel").empty());

    // The read above marked messages visited, so this time the reset has something to do.
    EXPECT_EQ(call("ResetReceiveSmsVisitedStatus", login() + nilPeriod).text("//t:ResetReceiveSmsVisitedStatusResult"),
              "true");
    // The newest message alone, with the period written with a fraction and
    // another offset than the server's.
    const Reply newest = call("GetReceiveSms", login() + "<startDate>" + dates.back() +
                                                   "</startDate><endDate>9999-12-31T23:59:59.9999999Z</endDate>");
    // The period starts exactly at the newest message's own date, so the start must be inclusive.
    // Dates come oldest first, which is why back() is the newest.
    EXPECT_EQ(newest.texts("//t:GetReceiveSmsModel/t:ReceiveDate"), std::vector<std::string>{dates.back()});
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores.
struct FaultCase {
    const char* name;
    std::string body;
    // The SOAPAction as sent, with its quotation marks; nullopt stands for a request that has
    // none.
    std::optional<std::string> action;
    const char* faultstringPart;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FaultCase's namespace.
// Without it a failure could dump the parameter's raw bytes instead of a readable name.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Faults : public EndpointFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, AreSoap11FaultsWithStatus500) {
    // Bypasses call(), since the cases choose envelope and action separately, and some bodies are
    // not envelopes at all.
    const Reply reply(endpoint.handle(GetParam().body, GetParam().action));
    EXPECT_EQ(reply.status, 500);
    const std::string faultstring = reply.text("/s:Envelope/s:Body/s:Fault/faultstring");
    EXPECT_NE(faultstring.find(GetParam().faultstringPart), std::string::npos) << faultstring;
    // Searching backwards from position 0 can match only at the start, so the result is 0 exactly
    // when the code begins with "s:". This compares the literal prefix in the text, which the
    // XPath bindings do not translate.
    EXPECT_EQ(reply.text("/s:Envelope/s:Body/s:Fault/faultcode").rfind("s:", 0), 0u);
    // This is the password the first case sends; a fault must not repeat it.
    EXPECT_EQ(reply.body.find("hunter2"), std::string::npos);
}

// The cases also fix which check comes first. The requests with a wrong SOAPAction carry no login,
// yet expect the fault about the action, so that is checked before the credentials. The number in
// long_out_of_range is 2^63, one above the largest signed 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        FaultCase{"wrong_password", clientEnvelope("GetCredit", security("alice", "hunter2")), actionOf("GetCredit"),
                  "user name or password is incorrect"},
        FaultCase{"no_security", clientEnvelope("GetSenderNumbers", ""), actionOf("GetSenderNumbers"),
                  "user name or password is incorrect"},
        FaultCase{"not_xml", "hello", std::nullopt, "not a well-formed XML document"},
        FaultCase{"empty_body", "", std::nullopt, "not a well-formed XML document"},
        FaultCase{"not_an_envelope", "<GetCredit xmlns=\"http://tempuri.org/\"/>", std::nullopt, "not a SOAP envelope"},
        FaultCase{"soap12_envelope",
                  "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
                  std::nullopt, "SOAP 1.1"},
        FaultCase{"no_body", "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/>", std::nullopt,
                  "no Body"},
        FaultCase{"empty_body_element",
                  "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>",
                  std::nullopt, "no operation element"},
        FaultCase{"unknown_operation", clientEnvelope("GetBalance", security("alice", "x")), std::nullopt,
                  "Unknown operation 'GetBalance'"},
        FaultCase{"operation_in_other_namespace", clientEnvelope("GetCredit", "", "urn:other"), std::nullopt,
                  "Unknown operation 'GetCredit'"},
        FaultCase{"unknown_soap_action", clientEnvelope("GetCredit", ""), "\"urn:x/GetCredit\"", "Unknown SOAPAction"},
        FaultCase{"unknown_action_operation", clientEnvelope("GetCredit", ""),
                  "\"http://tempuri.org/ITavrikWebservice/Nope\"", "Unknown SOAPAction"},
        FaultCase{"action_of_another_operation", clientEnvelope("GetCredit", ""), actionOf("GetDiscountCredit"),
                  "does not belong"},
        FaultCase{
            "bad_long",
            clientEnvelope("GetSmsDelivery", security("alice", "s3cret-pass") + "<tavIds><long>12x</long></tavIds>"),
            actionOf("GetSmsDelivery"), "'12x'"},
        FaultCase{"long_out_of_range",
                  clientEnvelope("GetSmsDeliveryWithClientId",
                                 security("alice", "s3cret-pass") + "<yourId>9223372036854775808</yourId>"),
                  actionOf("GetSmsDeliveryWithClientId"), "not a valid 64-bit integer"},
        FaultCase{
            "bad_period",
            clientEnvelope("GetReceiveSms", security("alice", "s3cret-pass") + "<startDate>yesterday</startDate>"),
            actionOf("GetReceiveSms"), "startDate"},
        FaultCase{"must_understand_header",
                  "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Header><h:Trace "
                  "xmlns:h=\"urn:h\" e:mustUnderstand=\"1\"/></e:Header><e:Body/></e:Envelope>",
                  std::nullopt, "not understood"},
        FaultCase{"security_in_another_namespace",
                  clientEnvelope("GetCredit",
                                 "<security xmlns=\"urn:elsewhere\"><Username>alice</Username>"
                                 "<Password>s3cret-pass</Password></security>"),
                  actionOf("GetCredit"), "in the namespace 'urn:elsewhere'; it belongs in the service namespace"},
        FaultCase{"security_in_no_namespace_on_a_send",
                  clientEnvelope("GroupSms", "<security xmlns=\"\"><Username>alice</Username></security>"),
                  actionOf("GroupSms"), "in no namespace; it belongs in the service namespace 'http://tempuri.org/'"},
        FaultCase{"attribute_flood",
                  clientEnvelope("GetCredit",
                                 [] {
                                     std::string element = "<security";
                                     // The names a0 to a79999 are all different, so the element
                                     // stays well-formed and the limit of 256 is what refuses it,
                                     // not a duplicate attribute. The element comes to roughly 870
                                     // kB.
                                     for (int i = 0; i < 80000; ++i) element += " a" + std::to_string(i) + "=\"x\"";
                                     // The element has no Username or Password, so the limit must
                                     // be reported ahead of the failed login.
                                     return element + "/>";
                                 }()),
                  actionOf("GetCredit"), "carries more than 256 attributes"},
        FaultCase{"document_type_declaration",
                  "<!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                  "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>&x;</e:Body></e:Envelope>",
                  std::nullopt, "document type declaration"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
