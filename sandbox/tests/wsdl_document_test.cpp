// The published description: names, actions, address and schema flags.
#include "soap/wsdl_document.h"
#include "soap/endpoint.h"
#include "soap/request_values.h"
#include "soap/xml_document.h"
#include "xpath_query.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// The description is built and parsed anew for each test. The order of the fields matters: doc is
// initialised from ns, so ns has to be declared first. The ampersand in ns makes the parse fail if
// the namespace is written without escaping.
class WsdlFixture : public ::testing::Test {
protected:
    const std::string ns = "urn:tavrik:test&ns/";
    XmlDocument doc = XmlDocument::parse(wsdlDocument(ns, "http://localhost:1370/TavrikWebservice.svc"));

    // These prefixes serve the queries and need not match those of the document. Attribute values
    // are plain text, though, so an expected "tns:" depends on the prefix the document itself
    // uses.
    static Prefixes prefixes() {
        return {{"w", "http://schemas.xmlsoap.org/wsdl/"},
                {"soap", "http://schemas.xmlsoap.org/wsdl/soap/"},
                {"xs", "http://www.w3.org/2001/XMLSchema"}};
    }
    // Gives all matches, so an absent attribute is an empty list; attribute() below expects
    // exactly one match and otherwise returns a marker that fails the comparison.
    std::vector<std::string> attributes(const std::string& path) const { return xpathTexts(doc, prefixes(), path); }
    std::string attribute(const std::string& path) const { return xpathText(doc, prefixes(), path); }
};

TEST_F(WsdlFixture, NamesTheServicePortAndAddress) {
    EXPECT_EQ(attribute("/w:definitions/@targetNamespace"), ns);
    EXPECT_EQ(attribute("/w:definitions/w:service[@name='TavrikWebservice']/w:port"
                        "[@name='BasicHttpBinding_ITavrikWebservice']/soap:address/@location"),
              "http://localhost:1370/TavrikWebservice.svc");
    EXPECT_EQ(attribute("//w:port/@binding"), "tns:BasicHttpBinding_ITavrikWebservice");
}

TEST_F(WsdlFixture, BindsEveryOperationWithItsSoapAction) {
    // The names come from the endpoint, so an operation that is served but not described fails
    // here; the count after the loop catches one described but not served.
    for (const auto& op : SoapEndpoint::operationNames()) {
        const std::string base =
            "/w:definitions/w:binding[@name='BasicHttpBinding_ITavrikWebservice']/w:operation[@name='" + op + "']";
        EXPECT_EQ(attribute(base + "/soap:operation/@soapAction"), ns + "ITavrikWebservice/" + op);
        EXPECT_EQ(attribute(base + "/w:input/soap:body/@use"), "literal");
        EXPECT_EQ(attributes(base + "/w:input/soap:body/@namespace").size(), 0u);
        // For GroupSms this looks inside GroupSmsResponse for a single element named
        // GroupSmsResult. The inner step selects descendants, so the response element itself is
        // not counted.
        EXPECT_EQ(attribute("//xs:schema/xs:element[@name='" + op + "Response']//xs:element/@name"), op + "Result");
    }
    EXPECT_EQ(attributes("//w:binding/w:operation").size(), 11u);
}

TEST_F(WsdlFixture, DeclaresTheMembersWithTheirFlags) {
    // An optional member carries minOccurs="0" and a nillable one nillable="true"; the two are
    // independent, as the last row has both.
    struct Case {
        const char* type;
        const char* member;
        const char* typeName;
        bool optional;
        bool nillable;
    };
    const Case cases[] = {
        {"AuthenticationModel", "Password", "xs:string", true, false},
        {"GroupSmsModel", "SendOn", "xs:dateTime", false, false},
        {"GroupSmsModel", "Message", "xs:string", true, false},
        {"PtpSmsModel", "Message", "tns:ArrayOfString", true, false},
        {"PtpSmsModel", "YourMessageId", "tns:ArrayOfLong", true, false},
        {"ReturnSmsResult", "Status", "tns:SmsReturn", false, false},
        {"ReturnSmsResult", "TavIds", "tns:ArrayOfLong", true, false},
        {"GetReceiveSmsModel", "SenderNumber", "xs:long", false, false},
        {"GetReceiveSmsModel", "ReceiveNumber", "xs:string", true, false},
        {"GetSmsDeliveryWithClientIdModel", "TavrikId", "xs:long", false, false},
        {"ArrayOfString", "string", "xs:string", true, false},
        {"ArrayOfLong", "long", "xs:long", true, false},
        {"ArrayOfSmsStatus", "SmsStatus", "tns:SmsStatus", true, false},
        {"ArrayOfGetReceiveSmsModel", "GetReceiveSmsModel", "tns:GetReceiveSmsModel", true, true},
    };
    for (const auto& c : cases) {
        const std::string element =
            std::string("//xs:complexType[@name='") + c.type + "']/xs:sequence/xs:element[@name='" + c.member + "']";
        EXPECT_EQ(attribute(element + "/@type"), c.typeName) << element;
        // Comparing whole lists makes a missing attribute count as false, so a required member
        // passes whether minOccurs is left out or is 1.
        EXPECT_EQ(attributes(element + "/@minOccurs") == std::vector<std::string>{"0"}, c.optional) << element;
        EXPECT_EQ(attributes(element + "/@nillable") == std::vector<std::string>{"true"}, c.nillable) << element;
    }
    EXPECT_EQ(attribute("//xs:element[@name='GetReceiveSms']//xs:element[@name='startDate']/@nillable"), "true");
    EXPECT_EQ(attribute("//xs:element[@name='GetPanelExpireDateResponse']//xs:element/@nillable"), "true");
    EXPECT_EQ(attributes("//xs:simpleType[@name='SmsStatus']//xs:enumeration/@value").size(), 18u);
    // XPath counts from 1, so this is the literal at index 6 in the registered list. A literal
    // added or moved ahead of it fails here, and the spelling is part of the contract.
    EXPECT_EQ(attribute("//xs:simpleType[@name='SmsStatus']//xs:enumeration[7]/@value"),
              "NotDeliverdSmsAdvertisingBlock");
    EXPECT_EQ(attributes("//xs:simpleType[@name='SmsReturn']//xs:enumeration/@value").size(), 15u);
    EXPECT_EQ(attributes("//xs:simpleType[@name='OperatorSmsSendType']//xs:enumeration/@value"),
              (std::vector<std::string>{"Normal", "Flash"}));
}

}  // namespace
