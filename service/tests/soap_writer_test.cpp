/*
 * Builds requests with buildRequest and compares them with the XML expected on the wire, mostly
 * character by character. A test fills a record, passes it as a ValueRef in the order of the
 * operation's parameters, and wrapped adds the declaration and envelope around the expected call.
 * Operations come from the service contract or from the sample contract, each registered before
 * the lookup. Together the cases fix when a value is written, left out or marked nil, where a
 * namespace is declared and which characters are escaped.
 */
#include "soap/message.h"

#include <gtest/gtest.h>

#include "sample_contract.h"
#include "soap/xml.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/settings.h"

namespace tavrik {
namespace {

const std::string kDeclaration = "<?xml version=\"1.0\"?>\n";
// The xsi prefix is declared here once, which lets every nil mark in a call use it without a
// declaration of its own.
const std::string kEnvelopeOpen =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body>";
const std::string kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string wrapped(const std::string& call) { return kDeclaration + kEnvelopeOpen + call + kEnvelopeClose; }

const OperationInfo& contractOperation(const char* name) {
    RegisterTavrikWebservice();
    return *InterfaceRegistry::instance().find("ITavrikWebservice")->operation(name);
}

// The arguments must follow the operation's parameter order, since a ValueRef carries no name. The
// namespace given here is that of the call; records bring the namespace of their own type.
std::string build(const OperationInfo& op, std::initializer_list<ValueRef> args,
                  const char* ns = settings::serviceNamespace) {
    return buildRequest(op, ns, std::vector<ValueRef>(args));
}

// Objects travel by address with the number left at 0, while an integer argument uses the number
// and a null address. Nothing is owned, so the record must live until the request is built.
ValueRef ref(const Remotable* r) { return {r, 0}; }

TEST(SoapWriter, GetCreditCarriesTheCredentialsInTheServiceNamespace) {
    const std::string ns = settings::serviceNamespace;
    AuthenticationModel security;
    security.SetUsername("user");
    security.SetPassword("p&<ss>");
    EXPECT_EQ(build(contractOperation("GetCredit"), {ref(&security)}),
              wrapped("<GetCredit xmlns=\"" + ns +
                      "\"><security><Username>user</Username>"
                      "<Password>p&amp;&lt;ss&gt;</Password></security></GetCredit>"));
}

// A string that was never set is left out, and one set to an empty text is written as an empty
// element. The flag decides this, not the content, which is empty in both halves.
TEST(SoapWriter, CredentialsAreWrittenByTheirSpecifiedFlags) {
    const std::string ns = settings::serviceNamespace;
    AuthenticationModel none;
    EXPECT_EQ(build(contractOperation("GetCredit"), {ref(&none)}),
              wrapped("<GetCredit xmlns=\"" + ns + "\"><security/></GetCredit>"));
    AuthenticationModel empty;
    empty.SetUsername("");
    empty.SetPassword("");
    EXPECT_EQ(build(contractOperation("GetDiscountCredit"), {ref(&empty)}),
              wrapped("<GetDiscountCredit xmlns=\"" + ns +
                      "\"><security><Username/><Password/></security>"
                      "</GetDiscountCredit>"));
}

TEST(SoapWriter, NonAsciiTextTravelsAsUtf8Characters) {
    AuthenticationModel security;
    security.SetUsername("\xd8\xaa\xd8\xb3\xd8\xaa");  // Persian letters
    security.SetPassword("line\r\nbreak");
    const std::string request = build(contractOperation("GetCredit"), {ref(&security)});
    EXPECT_NE(request.find("<Username>\xd8\xaa\xd8\xb3\xd8\xaa</Username>"), std::string::npos) << request;
    // Only the CR is a reference: the line feed stands as it is.
    EXPECT_NE(request.find("<Password>line&#13;\nbreak</Password>"), std::string::npos) << request;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // request begins with the declaration. No encoding is named, and XML then defaults to UTF-8,
    // which the bytes above are.
    EXPECT_EQ(request.rfind("<?xml version=\"1.0\"?>", 0), 0u);
    EXPECT_EQ(request.find("encoding"), std::string::npos);
}

// Each character text must not carry as it is, and those it may: the whole
// element is compared, so a character left bare or written another way fails
// its row.
TEST(SoapWriter, TextEscapesMarkupCharactersAndACarriageReturn) {
    struct Row {
        const char* value;
        const char* written;
    };
    const Row rows[] = {
        {"a&b", "a&amp;b"}, {"a<b", "a&lt;b"},          {"a>b", "a&gt;b"},
        {"\r", "&#13;"},    {"a\r\rb", "a&#13;&#13;b"}, {"a\"b'c\td\ne", "a\"b'c\td\ne"},
    };
    for (const Row& row : rows) {
        AuthenticationModel security;
        security.SetPassword(row.value);
        const std::string request = build(contractOperation("GetCredit"), {ref(&security)});
        EXPECT_NE(request.find(std::string("<Password>") + row.written + "</Password>"), std::string::npos)
            << row.written << " in " << request;
    }
}

TEST(SoapWriter, MembersOfEveryKindAndNilObjects) {
    sample::registerSample();
    sample::Sample item;
    item.SetCount(-5);
    item.SetFlag(true);
    item.SetBig(INT64_MIN);
    item.SetShade(sample::Color::Blue);
    item.SetIds({3, 2});
    // Name was never set and is left out, while the objects Child, When and Away are null and
    // still written, each with a nil mark. Ids keeps the order 3, 2.
    EXPECT_EQ(build(sample::sampleOperation("Echo"), {ref(&item)}, sample::ns),
              wrapped("<Echo xmlns=\"urn:sample\"><item><Count>-5</Count><Flag>true</Flag>"
                      "<Big>-9223372036854775808</Big><Shade>Blue</Shade><Child xsi:nil=\"true\"/>"
                      "<When xsi:nil=\"true\"/><Ids><id>3</id><id>2</id></Ids><Away xsi:nil=\"true\"/></item></Echo>"));
}

TEST(SoapWriter, NestedRecordsDeclareTheirNamespaceOnlyWhereItChanges) {
    sample::registerSample();
    sample::Sample item;
    item.SetName("");
    item.SetChild(std::make_unique<sample::Inner>());
    item.Child()->SetLabel("x");
    auto when = std::make_unique<DateTimeValue>();
    when->takeText("2024-05-01T10:00:00.1234567+03:30");
    item.SetWhen(std::move(when));
    item.SetAway(std::make_unique<sample::Foreign>());
    item.Away()->SetCode(7);
    // Flag, Big and Shade were not set but appear with their defaults, while the unset Ids is left
    // out. Away itself is in the sample namespace and only its member Code belongs to urn:other,
    // so the declaration stands on Code. Child's Label shares the surrounding namespace and needs
    // none.
    const std::string request = build(sample::sampleOperation("Echo"), {ref(&item)}, sample::ns);
    EXPECT_NE(request.find("<Flag>false</Flag><Name/><Big>0</Big><Shade>Red</Shade><Child><Label>x</Label></Child>"
                           "<When>2024-05-01T10:00:00.1234567+03:30</When><Away><Code xmlns=\"urn:other\">7</Code>"
                           "</Away></item>"),
              std::string::npos)
        << request;
}

TEST(SoapWriter, AbsentParametersCarryTheNilMarkAndEmptyArraysAWrapper) {
    const std::string ns = settings::serviceNamespace;
    AuthenticationModel security;
    // A null object parameter is still named in the call, with a nil mark, so no parameter
    // disappears from the request.
    EXPECT_EQ(build(contractOperation("GetReceiveSms"), {ref(&security), ref(nullptr), ref(nullptr)}),
              wrapped("<GetReceiveSms xmlns=\"" + ns +
                      "\"><security/><startDate xsi:nil=\"true\"/>"
                      "<endDate xsi:nil=\"true\"/></GetReceiveSms>"));
    // An empty array has an address and gives an empty wrapper element, unlike the null objects
    // above.
    const ArrayOfLong none;
    EXPECT_EQ(build(contractOperation("GetSmsDelivery"), {ref(&security), {&none, 0}}),
              wrapped("<GetSmsDelivery xmlns=\"" + ns + "\"><security/><tavIds/></GetSmsDelivery>"));
    const ArrayOfLong ids = {142337255, 4294967296};
    EXPECT_EQ(build(contractOperation("GetSmsDelivery"), {ref(&security), {&ids, 0}}),
              wrapped("<GetSmsDelivery xmlns=\"" + ns +
                      "\"><security/><tavIds><long>142337255</long>"
                      "<long>4294967296</long></tavIds></GetSmsDelivery>"));
    // The integer is passed in the number field, so its null address does not mean nil.
    EXPECT_EQ(build(contractOperation("GetSmsDeliveryWithClientId"), {ref(&security), {nullptr, -3}}),
              wrapped("<GetSmsDeliveryWithClientId xmlns=\"" + ns +
                      "\"><security/><yourId>-3</yourId>"
                      "</GetSmsDeliveryWithClientId>"));
}

TEST(SoapWriter, AnUnboundedArrayIsWrittenInline) {
    sample::registerSample();
    const std::vector<std::int64_t> ids = {1, 2};
    const std::string note = "n";
    // Each entry is an element with the parameter's own name, ids, and no wrapper around them;
    // note follows directly. An array of the service contract, such as tavIds, gets a wrapper.
    EXPECT_EQ(build(sample::sampleOperation("Ids"), {{&ids, 0}, {&note, 0}}, sample::ns),
              wrapped("<Ids xmlns=\"urn:sample\"><ids>1</ids><ids>2</ids><note>n</note></Ids>"));
}

TEST(SoapWriter, TheOperationNamespaceCanDifferFromTheTypes) {
    AuthenticationModel security;
    security.SetUsername("u");
    // GetCredit and security follow the operation's namespace, but Username belongs to the type's,
    // so it has to declare that one again.
    EXPECT_EQ(build(contractOperation("GetCredit"), {ref(&security)}, "urn:elsewhere"),
              wrapped("<GetCredit xmlns=\"urn:elsewhere\"><security><Username xmlns=\"" +
                      std::string(settings::serviceNamespace) + "\">u</Username></security></GetCredit>"));
}

// The operation namespace may come from a downloaded description: whatever it
// holds, the request stays well-formed and carries it unchanged.
TEST(SoapWriter, AnOperationNamespaceWithMarkupCharactersIsEscaped) {
    AuthenticationModel security;
    security.SetUsername("u");
    const auto request = [&](const std::string& ns) {
        return build(contractOperation("GetCredit"), {ref(&security)}, ns.c_str());
    };
    EXPECT_NE(request("urn:a&b").find("<GetCredit xmlns=\"urn:a&amp;b\">"), std::string::npos);
    // In an attribute the double quote, the less-than sign, tab, CR and LF must be written as
    // references: the first two would break the markup, and a parser would turn the others into
    // spaces. The apostrophe and the greater-than sign may stand as they are.
    const std::string ns = "urn:a\"b<c'e>\tf\r\ng";
    const std::string text = request(ns);
    EXPECT_NE(text.find("<GetCredit xmlns=\"urn:a&quot;b&lt;c'e>&#9;f&#13;&#10;g\">"), std::string::npos) << text;
    // A parser reads back what was meant; only a URI may be a namespace name.
    const std::string uri = "urn:a&b'c";
    // The document owns its nodes, so doc has to outlive the use of call.
    const xml::Doc doc = xml::parse(request(uri));
    // Goes down from the envelope to the Body and on to the call; the writer puts no Header before
    // the Body.
    const xmlNode* call = xml::firstElement(xml::firstElement(xmlDocGetRootElement(doc.get())));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(xml::namespaceOf(call), uri);
}

TEST(SoapWriter, ARecordOfAnUnregisteredTypeFails) {
    // The class adds nothing to its base, which is registered. The failure shows that the writer
    // looks up the object's actual type and does not fall back to the base.
    class Unregistered : public AuthenticationModel {};
    Unregistered security;
    try {
        build(contractOperation("GetCredit"), {ref(&security)});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Remotable Type Unregistered not registered");
    }
}

TEST(SoapWriter, SendRequestsInTheirWireForm) {
    const std::string ns = settings::serviceNamespace;
    AuthenticationModel security;
    GroupSmsModel group;
    group.SetSenderNumber("3000");
    group.SetNumbers({});
    group.SetMessage_("hi");
    // Numbers was set to an empty array and gets an empty wrapper, SendOn is null and gets a nil
    // mark, and SendType was never set but is written with its default, Normal. Message_ is
    // written as Message.
    EXPECT_EQ(build(contractOperation("GroupSms"), {ref(&security), ref(&group)}),
              wrapped("<GroupSms xmlns=\"" + ns +
                      "\"><security/><model><SenderNumber>3000</SenderNumber><Numbers/>"
                      "<SendOn xsi:nil=\"true\"/><SendType>Normal</SendType><Message>hi</Message></model></GroupSms>"));

    PtpSmsModel ptp;
    ptp.SetNumbers({"0912", ""});
    auto sendOn = std::make_unique<DateTimeValue>();
    sendOn->takeText("2024-05-01T14:03:07.045+03:30");
    ptp.SetSendOn(std::move(sendOn));
    ptp.SetSendType(OperatorSmsSendType::Flash);
    ptp.SetYourMessageId({3, 2});
    ptp.SetMessage_({"a", "b"});
    // With every member set, no nil mark remains. The empty second number keeps its place as an
    // empty element, so the entries of Numbers, YourMessageId and Message still line up by
    // position.
    EXPECT_EQ(build(contractOperation("PtpSms"), {ref(&security), ref(&ptp)}),
              wrapped("<PtpSms xmlns=\"" + ns +
                      "\"><security/><model><Numbers><string>0912</string><string/>"
                      "</Numbers><SendOn>2024-05-01T14:03:07.045+03:30</SendOn><SendType>Flash</SendType>"
                      "<YourMessageId><long>3</long><long>2</long></YourMessageId><Message><string>a</string>"
                      "<string>b</string></Message></model></PtpSms>"));
}

}  // namespace
}  // namespace tavrik
