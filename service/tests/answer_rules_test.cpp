// Answers that a careless or hostile server may send and that must never be
// misread, each through a whole call against a loopback server: one table per
// family of rule.
#include <gtest/gtest.h>

#include <string>

#include "loopback_server.h"
#include "named_time_zone.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "tavrik/invoker.h"
#include "tavrik/regional_format.h"
#include "tavrik/settings.h"

namespace tavrik {
namespace {

using test::LoopbackServer;
using test::ScriptedReply;

const std::string kSoap = "http://schemas.xmlsoap.org/soap/envelope/";

std::string envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"" + kSoap +
           "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>" + body + "</s:Body></s:Envelope>";
}

ScriptedReply xmlReply(const std::string& body) {
    return ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}}, body);
}

// A body, the operation that reads it, and what the call must give: a value
// written out (see AnswerRules::outcome) or the start of an error's message.
struct AnswerCase {
    const char* name;
    const char* operation;
    std::string body;
    std::string outcome;
};

class AnswerRules : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTavrikWebservice();
        invoker.setAddress(server.url("/TavrikWebservice.svc"));
    }

    // The call's outcome as text: "Status=..." for a send, the number of a
    // credit, the text of the server time, the numbers of GetSenderNumbers
    // joined by '|', the state of GetSmsDeliveryWithClientId, or "error: "
    // and the message.
    std::string outcome(const std::string& operation, const std::string& body) {
        server.enqueue(xmlReply(body));
        try {
            if (operation == "GroupSms") {
                const auto result = service.GroupSms(&security, nullptr);
                return result ? "Status=" + LiteralName(result->Status()) : "no result";
            }
            if (operation == "GetSmsDeliveryWithClientId") {
                const auto result = service.GetSmsDeliveryWithClientId(&security, 7);
                return result ? "SmsStatus=" + LiteralName(result->SmsStatus()) : "no result";
            }
            if (operation == "GetCredit") return std::to_string(service.GetCredit(&security));
            if (operation == "GetServertime") return service.GetServertime(&security);
            if (operation == "GetSenderNumbers") {
                std::string joined;
                for (const auto& n : service.GetSenderNumbers(&security)) joined += (joined.empty() ? "" : "|") + n;
                return joined;
            }
        } catch (const Error& e) {
            return std::string("error: ") + e.what();
        }
        return "unknown operation " + operation;
    }

    void expectAll(std::initializer_list<AnswerCase> cases) {
        for (const AnswerCase& c : cases) {
            const std::string got = outcome(c.operation, c.body);
            if (c.outcome.starts_with("error: "))
                EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.name << ": " << got;
            else
                EXPECT_EQ(got, c.outcome) << c.name;
        }
    }

    LoopbackServer server;
    Invoker invoker;
    ITavrikWebservice service{invoker};
    AuthenticationModel security;
};

std::string sendResult(const std::string& members, const std::string& declarations = "") {
    return envelope("<GroupSmsResponse" + declarations + "><GroupSmsResult>" + members +
                    "</GroupSmsResult></GroupSmsResponse>");
}

std::string senders(const std::string& items) {
    return envelope("<GetSenderNumbersResponse><GetSenderNumbersResult>" + items +
                    "</GetSenderNumbersResult></GetSenderNumbersResponse>");
}

// A document that is not well-formed as to its namespaces ends the call with
// the parser's message, whichever reader would have read it, an array result
// while it streams included; it is never read with the prefix as part of a name.
TEST_F(AnswerRules, NamespaceErrorsEndTheCall) {
    expectAll({
        {"unbound element prefix on the verdict", "GroupSms", sendResult("<zz:Status>Filtered</zz:Status>"),
         "error: Namespace prefix zz on Status is not defined\r\nLine: 1\r\n"},
        {"fault under an unbound prefix", "GroupSms",
         envelope("<zz:Fault><faultstring>Denied</faultstring></zz:Fault>"),
         "error: Namespace prefix zz on Fault is not defined\r\nLine: 1\r\n"},
        {"unbound attribute prefix", "GroupSms", sendResult("<Status zz:nil=\"true\">Filtered</Status>"),
         "error: Namespace prefix zz for nil on Status is not defined\r\nLine: 1\r\n"},
        {"a prefix bound twice on one element", "GroupSms",
         sendResult("<Status>Filtered</Status>", " xmlns:a=\"urn:a\" xmlns:a=\"urn:b\""),
         "error: Attribute xmlns:a redefined\r\nLine: 1\r\n"},
        {"the xml prefix bound again", "GroupSms", sendResult("<Status>Filtered</Status>", " xmlns:xml=\"urn:x\""),
         "error: xml namespace prefix mapped to wrong URI\r\nLine: 1\r\n"},
        {"a prefix bound to the xmlns name", "GroupSms",
         sendResult("<Status>Filtered</Status>", " xmlns:a=\"http://www.w3.org/2000/xmlns/\""),
         "error: reuse of the xmlns namespace name is forbidden\r\nLine: 1\r\n"},
        {"the xmlns prefix declared", "GroupSms", sendResult("<Status>Filtered</Status>", " xmlns:xmlns=\"urn:x\""),
         "error: redefinition of the xmlns prefix is forbidden\r\nLine: 1\r\n"},
        {"a namespace name that is no URI", "GetCredit",
         envelope("<R xmlns=\"a b\"><GetCreditResult>1</GetCreditResult></R>"),
         "error: xmlns: 'a b' is not a valid URI\r\nLine: 1\r\n"},
        {"an unbound prefix in a streamed array", "GetSenderNumbers",
         senders("<string>1</string><zz:string>2</zz:string>"),
         "error: Namespace prefix zz on string is not defined\r\nLine: 1\r\n"},
        {"an unbound prefix in a commented array", "GetSenderNumbers",
         senders("<!-- c --><string>1</string><zz:string>2</zz:string>"),
         "error: Namespace prefix zz on string is not defined\r\nLine: 1\r\n"},
        {"bound, the same text reads", "GroupSms",
         sendResult("<zz:Status>Filtered</zz:Status>", " xmlns:zz=\"urn:zz\""), "Status=Filtered"},
    });
}

// A description with a namespace error is refused as a response is.
TEST_F(AnswerRules, ADescriptionWithANamespaceErrorIsRefused) {
    invoker.setDescriptionLocation(server.url("/TavrikWebservice.svc?wsdl"));
    server.enqueue(
        xmlReply("<wsdl:definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\">"
                 "<zz:service name=\"TavrikWebservice\"/></wsdl:definitions>"));
    try {
        service.GetCredit(&security);
        FAIL() << "the call succeeded";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Namespace prefix wsdl on definitions is not defined\r\nLine: 1\r\n"), std::string::npos)
            << message;
    }
    EXPECT_EQ(server.requestCount(), 1u);
}

// A verdict given twice with two values is no verdict: the call ends with an
// error naming the member. The same value twice, and other members twice, read.
TEST_F(AnswerRules, AVerdictGivenTwiceMustAgree) {
    expectAll({
        {"two send verdicts", "GroupSms", sendResult("<Status>Successful</Status><Status>InsufficientCredit</Status>"),
         "error: Member Status of ReturnSmsResult appears twice with different values: 'Successful' and "
         "'InsufficientCredit'"},
        {"two send verdicts apart, in other namespaces", "GroupSms",
         sendResult("<Status>Filtered</Status><Id>4</Id><b:Status xmlns:b=\"urn:b\">Successful</b:Status>"),
         "error: Member Status of ReturnSmsResult appears twice with different values: 'Filtered' and "
         "'Successful'"},
        {"a verdict and a nil one", "GroupSms", sendResult("<Status>Filtered</Status><Status i:nil=\"true\"/>"),
         "error: Member Status of ReturnSmsResult appears twice"},
        {"a verdict and an unreadable one", "GroupSms", sendResult("<Status>Filtered</Status><Status>Bogus</Status>"),
         "error: Invalid property element: Bogus"},
        {"two delivery states", "GetSmsDeliveryWithClientId",
         envelope("<R><GetSmsDeliveryWithClientIdResult><SmsStatus>Sent</SmsStatus><TavrikId>1</TavrikId>"
                  "<SmsStatus>NotDeliverdBlackList</SmsStatus></GetSmsDeliveryWithClientIdResult></R>"),
         "error: Member SmsStatus of GetSmsDeliveryWithClientIdModel appears twice with different values"},
        {"the same verdict twice, in another case", "GroupSms",
         sendResult("<Status>Filtered</Status><Status>filtered</Status>"), "Status=Filtered"},
        {"the same delivery state twice", "GetSmsDeliveryWithClientId",
         envelope("<R><GetSmsDeliveryWithClientIdResult><SmsStatus>Sent</SmsStatus><SmsStatus>Sent</SmsStatus>"
                  "</GetSmsDeliveryWithClientIdResult></R>"),
         "SmsStatus=Sent"},
        {"another member twice keeps its first", "GroupSms", sendResult("<Status>Warning</Status><Id>1</Id><Id>x</Id>"),
         "Status=Warning"},
    });
}

// Strings are read as sent: blanks beside CDATA sections, comments and
// processing instructions, and before a line break, are kept; only blank text
// between elements plays no part.
TEST_F(AnswerRules, StringsAreReadAsSent) {
    const auto time = [](const std::string& inside) {
        return envelope("<R><GetServertimeResult>" + inside + "</GetServertimeResult></R>");
    };
    expectAll({
        {"blanks before CDATA", "GetServertime", time("  <![CDATA[x]]>"), "  x"},
        {"blanks around a comment", "GetServertime", time("x  <!--c-->  y"), "x    y"},
        {"blanks around a processing instruction", "GetServertime", time(" a <?p q?> b "), " a  b "},
        {"blanks before a line break", "GetServertime", time("  \nx"), "  \nx"},
        {"blanks before a carriage return", "GetServertime", time("  \r\nx\r"), "  \nx\n"},
        {"blanks only", "GetServertime", time(" \t "), " \t "},
        {"blanks only with a comment", "GetServertime", time(" <!--c--> "), "  "},
        {"blanks between elements of a string's markup", "GetServertime", time("\n  <b>x</b>\n  <i>y</i>\n"),
         "<b>x</b><i>y</i>"},
        {"blanks between every element", "GetCredit",
         "\n<s:Envelope xmlns:s=\"" + kSoap +
             "\">\n <s:Body>\n  <R>\n   <GetCreditResult> 5 </GetCreditResult>\n"
             "  </R>\n </s:Body>\n</s:Envelope>\n",
         "5"},
        {"blanks between items beside a comment", "GetSenderNumbers",
         senders("\n  <string> 1 </string>\n  <!-- c -->\n  <string>2\r\n</string>\n"), " 1 |2\n"},
    });
}

// An envelope that holds no element is as empty as one that holds nothing.
TEST_F(AnswerRules, AnEnvelopeWithoutAnElementIsEmpty) {
    const std::string open = "<s:Envelope xmlns:s=\"" + kSoap + "\">";
    expectAll({
        {"nothing", "GetCredit", open + "</s:Envelope>", "error: Invalid SOAP request"},
        {"a line break", "GetCredit", open + "\n</s:Envelope>", "error: Invalid SOAP request"},
        {"blanks and a comment", "GetCredit", open + " <!-- c -->\r\n</s:Envelope>", "error: Invalid SOAP request"},
        {"an empty Body", "GetCredit", open + "\n<s:Body/>\n</s:Envelope>", "0"},
    });
}

// The reason shown for a broken answer is the parser's first, and nothing of
// libxml2's reaches standard error.
TEST_F(AnswerRules, ParseErrorsAreQuietAndGiveTheFirstReason) {
    testing::internal::CaptureStderr();
    const std::string empty = outcome("GetCredit", "");
    const std::string badEncoding =
        outcome("GetCredit", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + envelope("\xFF\xFE\xFF"));
    const std::string badUtf8 = outcome("GetCredit", envelope("<R><GetCreditResult>\xC3(</GetCreditResult></R>"));
    const std::string unknownEncoding =
        outcome("GetCredit", "<?xml version=\"1.0\" encoding=\"x-none\"?><s:Envelope/>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(empty.substr(0, 24), "error: Document is empty") << empty;
    EXPECT_NE(badEncoding.find("\r\nLine: "), std::string::npos) << badEncoding;
    EXPECT_EQ(badUtf8.substr(0, 41), "error: Input is not proper UTF-8, indicat") << badUtf8;
    EXPECT_NE(unknownEncoding.find("\r\nLine: 1"), std::string::npos) << unknownEncoding;
}

// A string of the request that XML 1.0 cannot carry ends the call before a
// byte is sent or the description is fetched, naming the value's place and
// the offset of its first bad character; nothing is cut or changed.
TEST_F(AnswerRules, TextXmlCannotCarryIsNeverSent) {
    struct Case {
        const char* name;
        std::string username, message, number;
        std::string error;  // empty: sent as it is
    };
    const std::string tail = ", which XML 1.0 cannot carry; nothing was sent";
    const Case cases[] = {
        {"a control character", "demo", "a\001b", "1",
         "model.Message holds a control character (U+0001) at byte offset 1"},
        {"a NUL", std::string("de\0mo", 5), "x", "1",
         "security.Username holds a NUL character (U+0000) at byte offset 2"},
        {"U+FFFE", "demo", "x", "\xEF\xBF\xBE", "model.Numbers[1] holds a non-character (U+FFFE) at byte offset 0"},
        {"U+FFFF after Persian", "demo", "\xD8\xAA\xEF\xBF\xBF", "1",
         "model.Message holds a non-character (U+FFFF) at byte offset 2"},
        {"a lone continuation byte", "demo", "ab\x80", "1",
         "model.Message holds a byte that is not UTF-8 (0x80) at byte offset 2"},
        {"a cut sequence", "demo", "x", "12\xD8",
         "model.Numbers[1] holds a byte that is not UTF-8 (0xD8) at byte offset 2"},
        {"an encoded surrogate", "\xED\xA0\x80", "x", "1",
         "security.Username holds a byte that is not UTF-8 (0xED) at byte offset 0"},
        {"binary bytes", "demo", std::string("\xFF\xFE\x00\x01", 4), "1",
         "model.Message holds a byte that is not UTF-8 (0xFF) at byte offset 0"},
        {"the characters XML carries", "d\te\r\nm\x7F",
         "\xC2\x85\xED\x9F\xBF\xEE\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "1", ""},
    };
    for (const Case& c : cases) {
        AuthenticationModel credentials;
        credentials.SetUsername(c.username);
        GroupSmsModel model;
        model.SetMessage_(c.message);
        model.SetNumbers({"0912", c.number});
        const std::size_t before = server.requestCount();
        server.enqueue(xmlReply(sendResult("<Status>Successful</Status>")));
        std::string error;
        try {
            service.GroupSms(&credentials, &model);
        } catch (const UnsendableValue& e) {
            error = e.what();
        }
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.name;
            ASSERT_EQ(server.requestCount(), before + 1) << c.name;
            EXPECT_NE(server.request(before).body.find("<Message>" + c.message + "</Message>"), std::string::npos)
                << c.name;
        } else {
            EXPECT_EQ(error, c.error + tail) << c.name;
            EXPECT_EQ(server.requestCount(), before) << c.name;
            // The queued answer is the next call's.
            service.GroupSms(&security, nullptr);
        }
    }

    // In description mode the description is not fetched either.
    invoker.setDescriptionLocation(server.url("/TavrikWebservice.svc?wsdl"));
    AuthenticationModel credentials;
    credentials.SetPassword("p\x02");
    const std::size_t before = server.requestCount();
    EXPECT_THROW(service.GetCredit(&credentials), UnsendableValue);
    EXPECT_EQ(server.requestCount(), before);
}

// A valid date-time text names an instant, whatever year its local reading
// falls in; a number of it that does not fit ends the call with the date-time
// message instead of being read as another number.
TEST_F(AnswerRules, DatesAtTheEndsOfTheRange) {
    struct Case {
        const char* text;
        const char* zone;
        std::string outcome;  // the local reading as y-m-d h:m:s, or the error
    };
    const Case cases[] = {
        {"9999-12-31T23:00:00-05:00", "UTC", "10000-1-1 4:0:0"},
        {"9999-12-31T23:00:00-05:00", "America/Bogota", "9999-12-31 23:0:0"},
        {"9999-12-31T23:59:59Z", "Asia/Tehran", "10000-1-1 3:29:59"},
        {"0001-01-01T00:00:00+05:00", "UTC", "0-12-31 19:0:0"},
        {"0001-01-01T00:00:00+05:00", "Asia/Tehran", "0-12-31 22:25:0"},
        {"0001-01-01T00:00:00Z", "America/Bogota", "0-12-31 19:4:0"},
        {"99999999999-01-01T00:00:00", "UTC", "error: Invalid date string: 99999999999-01-01"},
        {"2024-01-01T99999999999:00", "UTC", "error: Invalid time string: 99999999999:00"},
        {"2024-01-01T10:00:00+99999999999", "UTC", "error: Invalid time string: 10:00:00+99999999999"},
        {"10000-01-01T00:00:00Z", "UTC", "error: '10000/1/1 0:0:0.0' is not a valid date and time"},
    };
    const ScopedRegionalFormat regional{RegionalFormat{}};
    for (const Case& c : cases) {
        server.enqueue(xmlReply(
            envelope("<R><GetPanelExpireDateResult>" + std::string(c.text) + "</GetPanelExpireDateResult></R>")));
        std::string outcome;
        try {
            const auto expiry = service.GetPanelExpireDate(&security);
            ASSERT_NE(expiry, nullptr) << c.text;
            const LocalDateTime r = expiry->toLocal(NamedTimeZone(c.zone));
            outcome = std::to_string(r.year) + "-" + std::to_string(r.month) + "-" + std::to_string(r.day) + " " +
                      std::to_string(r.hour) + ":" + std::to_string(r.minute) + ":" + std::to_string(r.second);
        } catch (const Error& e) {
            outcome = std::string("error: ") + e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.text << " in " << c.zone;
    }
}

}  // namespace
}  // namespace tavrik
