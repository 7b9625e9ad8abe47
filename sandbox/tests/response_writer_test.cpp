// The answers are written straight into text; each must be byte for byte
// what libxml2's serialiser writes for the same tree, as the endpoint wrote
// them when it built that tree: texts that need escaping and characters
// beyond ASCII, odd service namespaces, empty elements, every operation and
// every kind of fault. The one difference: a namespace declaration that
// libxml2 would leave malformed is written escaped.
#include "manual_clock.h"
#include "soap/endpoint.h"
#include "soap/namespaces.h"
#include "soap/response.h"
#include "soap/xml_document.h"
#include "soap_envelopes.h"
#include "test_accounts.h"
#include "util/xml_chars.h"
#include "xml_well_formed.h"

#include <libxml/tree.h>

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// The buffer belongs to libxml2, so its bytes are copied into a string before xmlFree. The size is
// passed on rather than found by looking for a terminator.
std::string dumped(xmlDocPtr document) {
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document, &bytes, &size, "UTF-8");
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

// What libxml2 writes for the tree of this text, read back.
std::string rewritten(const std::string& body) { return dumped(XmlDocument::parse(body).get()); }

// The same answer as a libxml2 tree, built as the endpoint built it before.
class TreeAnswer {
public:
    // Builds Envelope, Body and the operation's response element, and leaves current_ on the last,
    // where add and open put their children. A namespace can only be declared on a node that
    // exists, so each of the two is attached after its element is made.
    TreeAnswer(const std::string& serviceNs, const std::string& operation) {
        xmlNodePtr root = xmlNewDocNode(document_.get(), nullptr, BAD_CAST "Envelope", nullptr);
        xmlDocSetRootElement(document_.get(), root);
        xmlNsPtr soap = xmlNewNs(root, BAD_CAST soap11EnvelopeNs, BAD_CAST "s");
        xmlSetNs(root, soap);
        body_ = xmlNewChild(root, soap, BAD_CAST "Body", nullptr);
        // Given no namespace, xmlNewChild lets the element inherit the one of Body. The xmlSetNs
        // below replaces it with the service namespace, declared here without a prefix.
        current_ = xmlNewChild(body_, nullptr, BAD_CAST(operation + "Response").c_str(), nullptr);
        ns_ = xmlNewNs(current_, BAD_CAST serviceNs.c_str(), nullptr);
        xmlSetNs(current_, ns_);
    }
    void add(const std::string& name, const std::string& text) {
        // xmlNewTextChild takes its text raw, so '&' and '<' need no escaping by the caller. An
        // empty text is passed as null: an empty text node would be written as a start and an end
        // tag instead of one empty element.
        xmlNewTextChild(current_, ns_, BAD_CAST name.c_str(), text.empty() ? nullptr : BAD_CAST text.c_str());
    }
    void open(const std::string& name) { current_ = xmlNewTextChild(current_, ns_, BAD_CAST name.c_str(), nullptr); }
    // Nothing stops this at the response element, so each close must match an earlier open.
    void close() { current_ = current_->parent; }
    // Elements still open need no closing first, because the tree is complete after each step.
    std::string text() const { return dumped(document_.get()); }

    // The fault envelope as it was built.
    static std::string fault(const std::string& code, const std::string& message) {
        // The constructor always makes a response element. A fault has none, so the one made here
        // is taken out again and Fault goes into Body in its place.
        TreeAnswer tree(soap11EnvelopeNs, "Unused");
        xmlNodePtr unused = tree.body_->children;
        // The node must be unlinked before it is freed, or Body would still point at it.
        // Afterwards current_ and ns_ refer to freed memory, so only body_ and document_ may be
        // used on this tree.
        xmlUnlinkNode(unused);
        xmlFreeNode(unused);
        xmlNodePtr fault = xmlNewChild(tree.body_, tree.body_->ns, BAD_CAST "Fault", nullptr);
        auto addUnqualified = [&](const char* name, const std::string& text) {
            // Made apart and then added, the node stays without a namespace; xmlNewChild would
            // have given it the one of Fault.
            xmlNodePtr node = xmlNewDocNode(tree.document_.get(), nullptr, BAD_CAST name, nullptr);
            // The copy holds only what XML can carry, so a fault can quote any input. The
            // characters are added raw and escaped when the tree is written.
            xmlNodeAddContent(node, BAD_CAST xmlCarriableCopy(text).c_str());
            return xmlAddChild(fault, node);
        };
        addUnqualified("faultcode", "s:" + code);
        // The lambda returns the added node so that xml:lang can be set on it; faultcode gets no
        // language.
        xmlNodeSetLang(addUnqualified("faultstring", message), BAD_CAST "en");
        return tree.text();
    }

private:
    XmlDocument document_{xmlNewDoc(BAD_CAST "1.0")};
    // These three point into the tree of document_ and are not released by this class.
    xmlNodePtr body_ = nullptr;
    xmlNodePtr current_ = nullptr;
    xmlNsPtr ns_ = nullptr;
};

// One step of writing an answer: an element with a text, or "(" name to
// open one, or ")" to close it.
struct Step {
    // For "(" and ")" steps the text is ignored.
    std::string name;
    std::string text;
};

struct WriterCase {
    const char* name;
    std::string serviceNs;
    std::vector<Step> steps;
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

// The text already holds "&amp;", whose '&' must be escaped once more, to "&amp;amp;". The
// carriage return has to be written as a reference, since a reader turns a plain one into a line
// feed.
const std::string hardText = "a<b>&c\"d'e ]]> &amp; x\r\ny\tz";
const std::string persian = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xAF\xD9\x86\xDB\x8C\xD8\xA7";
// Characters of four and of three bytes in UTF-8, the last being U+FFFD, just below the U+FFFE
// that XML does not allow.
const std::string beyondPlane = "\xF0\x9F\x98\x80 \xE2\x82\xAC \xEF\xBF\xBD";

class Writer : public ::testing::TestWithParam<WriterCase> {};

// Both writers are taken through the same steps in the same order, and only the finished texts are
// compared.
TEST_P(Writer, WritesWhatTheTreeSerialiserWrites) {
    const WriterCase& c = GetParam();
    const ResponseNamespace ns(c.serviceNs);
    SoapResponse written(ns, "GetReceiveSms");
    TreeAnswer tree(c.serviceNs, "GetReceiveSms");
    for (const Step& step : c.steps) {
        // "(TavIds" opens an element named TavIds, and ")" closes the latest one. A step's name
        // must not be empty, since its first character is read.
        if (step.name == ")") {
            written.close();
            tree.close();
        } else if (step.name.front() == '(') {
            written.open(step.name.substr(1));
            tree.open(step.name.substr(1));
        } else {
            written.add(step.name, step.text);
            tree.add(step.name, step.text);
        }
    }
    // finish must close what the steps left open; the case escaped_and_beyond_ascii ends with two
    // such elements.
    EXPECT_EQ(written.finish(), tree.text());
}

// The namespace cases turn on the choice of quotes. With a double quote alone the value is put in
// single quotes; with both kinds it is put in double quotes and the inner one becomes &quot;.
INSTANTIATE_TEST_SUITE_P(
    Table, Writer,
    ::testing::Values(
        WriterCase{"one_result", testNs, {{"GetReceiveSmsResult", "42"}}}, WriterCase{"nothing_inside", testNs, {}},
        WriterCase{"empty_texts_and_elements",
                   testNs,
                   {{"(GetReceiveSmsResult", ""}, {"Message", ""}, {"(TavIds", ""}, {")", ""}, {")", ""}}},
        WriterCase{"escaped_and_beyond_ascii",
                   testNs,
                   {{"(GetReceiveSmsResult", ""},
                    {"(GetReceiveSmsModel", ""},
                    {"Message", hardText},
                    {"Message", persian},
                    {"Message", beyondPlane},
                    {"Message", "\r"},
                    {"Message", " "},
                    {")", ""},
                    {"(GetReceiveSmsModel", ""},
                    {"IsRelayed", "false"}}},
        WriterCase{"open_at_the_end", testNs, {{"(GetReceiveSmsResult", ""}, {"(TavIds", ""}, {"long", "1"}}},
        WriterCase{"namespace_with_double_quote", "urn:a\"b", {{"Id", "1"}}},
        WriterCase{"namespace_with_both_quotes", "urn:a\"b'c", {{"Id", "1"}}},
        WriterCase{"namespace_with_single_quote", "urn:a'b", {{"Id", "1"}}},
        WriterCase{"namespace_beyond_ascii", "urn:" + persian, {{"Id", "1"}}},
        WriterCase{"empty_namespace", "", {{"Id", "1"}}}));

// The namespace of the answer's response element, as a client's reader
// finds it (references replaced: without that option libxml2 keeps "&amp;"
// as "&#38;" in a namespace name).
std::string answerNamespace(const std::string& body) {
    const XmlDocument document(
        xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, XML_PARSE_NOENT | XML_PARSE_NONET));
    // Goes from Envelope to Body to the response element. A missing child gives null, which the
    // next line turns into an empty namespace.
    const xmlNodePtr response = xmlFirstElementChild(xmlFirstElementChild(document.root()));
    return response && response->ns ? reinterpret_cast<const char*>(response->ns->href) : "";
}

// libxml2 writes '&', '<' and blanks in a namespace name as they are: the
// answer would be malformed, or read back in another namespace.
TEST(Writer, EscapesWhatANamespaceDeclarationCannotHoldAsItIs) {
    // Each pair is a namespace and the declaration expected for it, with its leading space. '>'
    // may stay as it is. Tab, line feed and carriage return become &#9;, &#10; and &#13;, because
    // a reader turns plain ones in an attribute into spaces.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"urn:a&b<c>d", " xmlns=\"urn:a&amp;b&lt;c>d\""},
        {"urn:a\"b&", " xmlns='urn:a\"b&amp;'"},
        {"urn:a\"b'<", " xmlns=\"urn:a&quot;b'&lt;\""},
        {"urn:a\tb\nc\rd", " xmlns=\"urn:a&#9;b&#10;c&#13;d\""},
    };
    for (const auto& [serviceNs, declaration] : cases) {
        const ResponseNamespace ns(serviceNs);
        EXPECT_EQ(ns.declaration(), declaration);
        SoapResponse written(ns, "GetCredit");
        written.add("GetCreditResult", "1");
        const std::string body = written.finish();
        // The body is read back only if it is well formed; the namespace found must then equal the
        // one given, character for character.
        ASSERT_TRUE(wellFormed(body)) << body;
        EXPECT_EQ(answerNamespace(body), serviceNs);
    }
}

TEST(Writer, RefusesATextXmlCannotCarry) {
    const ResponseNamespace ns(testNs);
    // In turn: a control character, a byte that never occurs in UTF-8, an overlong form of zero, a
    // surrogate, and U+FFFE.
    for (const std::string& text : {std::string("a\x01"), std::string("\xff"), std::string("\xc0\x80"),
                                    std::string("\xED\xA0\x80"), std::string("\xEF\xBF\xBE")}) {
        SoapResponse written(ns, "GetCredit");
        // The refusal must come from add itself, before the answer is finished.
        EXPECT_THROW(written.add("GetCreditResult", text), UnwritableValue) << text;
    }
}

struct FaultText {
    const char* name;
    std::string code;
    std::string message;
};

void PrintTo(const FaultText& c, std::ostream* out) { *out << c.name; }

class FaultWriter : public ::testing::TestWithParam<FaultText> {};

TEST_P(FaultWriter, WritesWhatTheTreeSerialiserWrites) {
    // Unlike an answer's value, a fault's text is never refused: in the case not_carriable the
    // message is written in its carriable form. The code is treated the same way, as odd_code
    // shows.
    EXPECT_EQ(faultEnvelope(GetParam().code, GetParam().message),
              TreeAnswer::fault(GetParam().code, GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaultWriter,
    ::testing::Values(FaultText{"plain", "Client", "The request is not a SOAP envelope."},
                      FaultText{"escaped", "Server", hardText},
                      FaultText{"beyond_ascii", "Client", persian + beyondPlane},
                      FaultText{"not_carriable", "Client", "Unknown '\x01\xff\xc0\x80\xED\xA0\x80'."},
                      FaultText{"empty", "VersionMismatch", ""}, FaultText{"odd_code", "a<b\x02", "m"}));

// Every operation and every fault through the endpoint, with texts from the
// store that need escaping: what libxml2 writes for the answer's own tree.
class EveryAnswer : public ::testing::Test {
protected:
    EveryAnswer() {
        // A test may still change the account before it calls start, which copies it into the
        // provider; later changes would not reach the answers.
        account.senderNumbers = {"10001370", hardText, persian + beyondPlane};
        account.panelExpireDate = hardText + persian;
    }
    // Members are destroyed in reverse order, so the endpoint goes before the provider it was
    // built on, and the provider before its clock.
    ManualClock clock;
    Account account = testAccount("alice", 100);
    std::unique_ptr<SmsProvider> provider;
    std::unique_ptr<SoapEndpoint> endpoint;

    void start() {
        provider = std::make_unique<SmsProvider>(std::vector<Account>{account}, clock);
        endpoint = std::make_unique<SoapEndpoint>(*provider, testNs);
    }
    SoapReply call(const std::string& operation, const std::string& children) {
        return endpoint->handle(clientEnvelope(operation, children), actionOf(operation));
    }
};

TEST_F(EveryAnswer, IsWhatTheTreeSerialiserWrites) {
    start();
    const std::string login = security(account.username, account.password);
    const std::string model =
        "<model><SenderNumber>10001370</SenderNumber><Numbers><string>09121234567</string>"
        "<string>09990000012</string></Numbers><Message>" +
        persian + " &lt;&amp;</Message></model>";
    const std::string ptpModel =
        "<model><SenderNumber>10001370</SenderNumber><Numbers><string>09121234567</string></Numbers>"
        "<YourMessageId><long>5</long></YourMessageId><Message><string>x</string></Message></model>";
    const std::string nilPeriod = "<startDate xsi:nil=\"true\"/><endDate xsi:nil=\"true\"/>";
    // The calls run in this order against one provider, so a repeated call meets whatever the
    // earlier ones left there.
    const std::vector<std::pair<std::string, std::string>> calls{
        {"GroupSms", login + model},
        {"GroupSms", login + "<model><SenderNumber>10001370</SenderNumber><Numbers><string>09990000002</string>"
                             "</Numbers><Message>m</Message></model>"},
        {"GroupSms", login},
        {"PtpSms", login + ptpModel},
        {"GetCredit", login},
        {"GetDiscountCredit", login},
        {"GetPanelExpireDate", login},
        {"GetReceiveSms", login + nilPeriod},
        {"GetReceiveSms", login + nilPeriod},
        {"ResetReceiveSmsVisitedStatus", login + nilPeriod},
        {"GetSmsDelivery", login + "<tavIds><long>142337255</long><long>1</long></tavIds>"},
        {"GetSmsDelivery", login + "<tavIds/>"},
        {"GetSmsDeliveryWithClientId", login + "<yourId>5</yourId>"},
        {"GetServertime", login},
        {"GetSenderNumbers", login},
        {"GetCredit", security("alice", "wrong")},
        {"GetSmsDelivery", login + "<tavIds><long>x&lt;y</long></tavIds>"},
        {"GetReceiveSms", login + "<startDate>" + persian + "</startDate>"},
    };
    std::size_t faults = 0;
    for (const auto& [operation, children] : calls) {
        const SoapReply reply = call(operation, children);
        faults += reply.status == 500;
        // Parsing the body and writing it again gives the same bytes only if it already has the
        // serialiser's form: its escapes, its quotes and its way of writing empty elements.
        EXPECT_EQ(reply.body, rewritten(reply.body)) << operation << ": " << children;
    }
    // The exact count shows that the table reaches both answers and faults. A call added above
    // that ends in a fault must be counted here.
    EXPECT_EQ(faults, 3u);
    for (const std::string& body :
         {std::string("not xml"), std::string(""), clientEnvelope("NoSuchOperation", login),
          clientEnvelope("GetCredit", login, "urn:x"), "<Envelope>" + persian + "</Envelope>"}) {
        // The action holds characters that need escaping and one that XML cannot carry, in case a
        // fault repeats it.
        const SoapReply reply = endpoint->handle(body, "\"urn:" + persian + "&<\x01\"");
        EXPECT_EQ(reply.status, 500);
        EXPECT_EQ(reply.body, rewritten(reply.body)) << body;
    }
}

TEST_F(EveryAnswer, HoldsBackAStoredTextXmlCannotCarry) {
    account.senderNumbers = {"10001370", "bad\x01"};
    start();
    const SoapReply reply = call("GetSenderNumbers", security(account.username, account.password));
    // One value that cannot be written turns the whole reply into a fault, though the number
    // before it could be.
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("A stored value cannot be written"), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body, rewritten(reply.body));
}

TEST_F(EveryAnswer, InAnOddServiceNamespace) {
    // Each as the service namespace, and as a request writes it.
    const std::vector<std::pair<std::string, std::string>> namespaces{{"urn:a\"b'c<e>", "urn:a&quot;b'c&lt;e>"},
                                                                      {"urn:" + persian, "urn:" + persian}};
    for (const auto& [ns, written] : namespaces) {
        // Makes a new provider in each round; the endpoint under test is the one built next, on
        // that provider but with the odd namespace.
        start();
        SoapEndpoint odd(*provider, ns);
        const SoapReply reply =
            odd.handle(clientEnvelope("GetSenderNumbers", security("alice", account.password), written), std::nullopt);
        ASSERT_EQ(reply.status, 200) << reply.body;
        ASSERT_TRUE(wellFormed(reply.body)) << reply.body;
        EXPECT_EQ(answerNamespace(reply.body), ns);
        TreeAnswer tree(ns, "GetSenderNumbers");
        tree.open("GetSenderNumbersResult");
        for (const auto& number : account.senderNumbers) tree.add("string", number);
        // Where libxml2 leaves markup in the declaration, the answer holds
        // it escaped instead.
        std::string expected = tree.text();
        // In the second round the namespace holds no markup, so this text is not found and the
        // expected answer stays as libxml2 wrote it.
        const std::string raw = "xmlns=\"urn:a&quot;b'c<e>\"";
        if (const auto at = expected.find(raw); at != std::string::npos)
            expected.replace(at, raw.size(), "xmlns=\"urn:a&quot;b'c&lt;e>\"");
        EXPECT_EQ(reply.body, expected);
    }
}

}  // namespace
