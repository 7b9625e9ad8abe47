/*
 * Writes the service's WSDL 1.1 description as one string and handles the entity tag that lets a
 * client skip fetching it again. wsdlDocument() lays out types, messages, port type, binding and
 * service in turn; the types come from schema(), which joins the parameter and result tables below
 * by position. The other sections are driven by the endpoint's list of operation names, so that
 * list and the tables have to agree. wsdlDocumentTag() names a finished document, and tagMatches()
 * looks for such a name in an If-None-Match value.
 */
#include "soap/wsdl_document.h"

#include "soap/endpoint.h"
#include "soap/namespaces.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

namespace tavrik::sandbox {
namespace {

// Works one character at a time on the input, so the ampersands it writes are not escaped again.
// Text that is already escaped must not be passed in: "&amp;" would become "&amp;amp;".
std::string escapeAttribute(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One element of a sequence. The tables below fill it by position, and flags left out stay false:
// {"Id", "xs:int"} must occur exactly once and may not be nil, as the schema's own defaults say
// when minOccurs and nillable are not written.
struct Member {
    std::string name;
    std::string type;
    bool optional = false;
    bool nillable = false;
};

// An xs:sequence fixes the order of its elements, so reordering a member list changes the
// published contract. Names and types go in unescaped and must already be fit for an attribute
// value.
std::string sequence(const std::vector<Member>& members) {
    std::string out = "<xs:sequence>";
    for (const auto& m : members) {
        out += "<xs:element name=\"" + m.name + "\" type=\"" + m.type + "\"";
        if (m.optional) out += " minOccurs=\"0\"";
        if (m.nillable) out += " nillable=\"true\"";
        out += "/>";
    }
    return out + "</xs:sequence>";
}

std::string complexType(const std::string& name, const std::vector<Member>& members) {
    return "<xs:complexType name=\"" + name + "\">" + sequence(members) + "</xs:complexType>";
}

// The item may occur zero or more times, so an empty array is the container element with no
// children. The nillable flag concerns the items, not the container.
std::string arrayType(const std::string& name, const std::string& item, const std::string& type, bool nillable) {
    return "<xs:complexType name=\"" + name + "\"><xs:sequence><xs:element name=\"" + item + "\" type=\"" + type +
           "\" minOccurs=\"0\" maxOccurs=\"unbounded\"" + (nillable ? " nillable=\"true\"" : "") +
           "/></xs:sequence></xs:complexType>";
}

std::string enumType(const std::string& name, const std::vector<std::string>& literals) {
    std::string out = "<xs:simpleType name=\"" + name + "\"><xs:restriction base=\"xs:string\">";
    for (const auto& literal : literals) out += "<xs:enumeration value=\"" + literal + "\"/>";
    return out + "</xs:restriction></xs:simpleType>";
}

// A global element with an unnamed type of its own, so that a message part can refer to it by
// element name.
std::string wrapperElement(const std::string& name, const std::vector<Member>& members) {
    return "<xs:element name=\"" + name + "\"><xs:complexType>" + sequence(members) + "</xs:complexType></xs:element>";
}

// Casts each index from 0 up to the given count to the enum and collects the literal names in that
// order. This relies on enumerators numbered from 0 without gaps: a count of 2 asks for the values
// 0 and 1, and an enumerator beyond the count is not published.
template <typename Enum, std::size_t... I> std::vector<std::string> literalsOf(std::index_sequence<I...>) {
    return {std::string(literalName(static_cast<Enum>(I)))...};
}

// Request parameters of each operation, in the contract's order.
std::vector<std::pair<std::string, std::vector<Member>>> operationParameters() {
    // The login may be left out or nil, whereas the two dates must be present but may be nil.
    const Member security{"security", "tns:AuthenticationModel", true, true};
    const Member startDate{"startDate", "xs:dateTime", false, true};
    const Member endDate{"endDate", "xs:dateTime", false, true};
    return {
        {"GroupSms", {security, {"model", "tns:GroupSmsModel", true, true}}},
        {"PtpSms", {security, {"model", "tns:PtpSmsModel", true, true}}},
        {"GetCredit", {security}},
        {"GetDiscountCredit", {security}},
        {"GetPanelExpireDate", {security}},
        {"GetReceiveSms", {security, startDate, endDate}},
        {"ResetReceiveSmsVisitedStatus", {security, startDate, endDate}},
        {"GetSmsDelivery", {security, {"tavIds", "tns:ArrayOfLong", true, true}}},
        {"GetSmsDeliveryWithClientId", {security, {"yourId", "xs:long"}}},
        {"GetServertime", {security}},
        {"GetSenderNumbers", {security}},
    };
}

// The result element of each operation, in the same order.
std::vector<Member> operationResults() {
    // Matched to operationParameters() by index alone, so an operation added, removed or moved
    // there needs the same change here.
    return {
        {"GroupSmsResult", "tns:ReturnSmsResult", true, true},
        {"PtpSmsResult", "tns:ReturnSmsResult", true, true},
        {"GetCreditResult", "xs:int"},
        {"GetDiscountCreditResult", "xs:int"},
        {"GetPanelExpireDateResult", "xs:dateTime", true, true},
        {"GetReceiveSmsResult", "tns:ArrayOfGetReceiveSmsModel", true, true},
        {"ResetReceiveSmsVisitedStatusResult", "xs:boolean"},
        {"GetSmsDeliveryResult", "tns:ArrayOfSmsStatus", true, true},
        {"GetSmsDeliveryWithClientIdResult", "tns:GetSmsDeliveryWithClientIdModel", true, true},
        {"GetServertimeResult", "xs:string", true, true},
        {"GetSenderNumbersResult", "tns:ArrayOfString", true, true},
    };
}

// Expects the namespace already escaped, as it is written into the attribute unchanged.
std::string schema(const std::string& ns) {
    // With qualified local elements, a request's parameters stand in the service namespace, which
    // is where RequestElement::child() looks for them.
    std::string out = "<xs:schema elementFormDefault=\"qualified\" targetNamespace=\"" + ns + "\">";
    out += complexType("AuthenticationModel", {{"Username", "xs:string", true}, {"Password", "xs:string", true}});
    // The members both send models begin with. Each model copies them and adds Message last: one
    // string for the group model, an array of strings for the other.
    const std::vector<Member> sendHead{{"SenderNumber", "xs:string", true},
                                       {"Numbers", "tns:ArrayOfString", true},
                                       {"SendOn", "xs:dateTime"},
                                       {"SendType", "tns:OperatorSmsSendType"},
                                       {"YourMessageId", "tns:ArrayOfLong", true}};
    auto group = sendHead;
    group.push_back({"Message", "xs:string", true});
    auto ptp = sendHead;
    ptp.push_back({"Message", "tns:ArrayOfString", true});
    out += complexType("GroupSmsModel", group);
    out += complexType("PtpSmsModel", ptp);
    out += complexType("ReturnSmsResult", {{"Status", "tns:SmsReturn"},
                                           {"Id", "xs:string", true},
                                           {"WarningMessage", "xs:string", true},
                                           {"TavIds", "tns:ArrayOfLong", true}});
    out += complexType("GetSmsDeliveryWithClientIdModel", {{"SmsStatus", "tns:SmsStatus"}, {"TavrikId", "xs:long"}});
    out += complexType("GetReceiveSmsModel", {{"Message", "xs:string", true},
                                              {"SenderNumber", "xs:long"},
                                              {"ReceiveNumber", "xs:string", true},
                                              {"Id", "xs:int"},
                                              {"ReceiveDate", "xs:dateTime"},
                                              {"IsRelayed", "xs:boolean"}});
    out += arrayType("ArrayOfString", "string", "xs:string", false);
    out += arrayType("ArrayOfLong", "long", "xs:long", false);
    out += arrayType("ArrayOfSmsStatus", "SmsStatus", "tns:SmsStatus", false);
    out += arrayType("ArrayOfGetReceiveSmsModel", "GetReceiveSmsModel", "tns:GetReceiveSmsModel", true);
    // The counts are written by hand and have to grow with the enums, or new literals will be
    // missing from the schema.
    out += enumType("OperatorSmsSendType", literalsOf<SendType>(std::make_index_sequence<2>{}));
    out += enumType("SmsReturn", literalsOf<SmsReturn>(std::make_index_sequence<15>{}));
    out += enumType("SmsStatus", literalsOf<SmsStatus>(std::make_index_sequence<18>{}));

    const auto parameters = operationParameters();
    const auto results = operationResults();
    // Each round writes a request and a response wrapper: index 2 gives GetCredit and
    // GetCreditResponse, the latter holding GetCreditResult. results is read without a bounds
    // check, so it must be at least as long as parameters.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        out += wrapperElement(parameters[i].first, parameters[i].second);
        out += wrapperElement(parameters[i].first + "Response", {results[i]});
    }
    return out + "</xs:schema>";
}

}  // namespace

std::string wsdlDocument(const std::string& serviceNs, const std::string& address) {
    // The escaped form is for direct output only. soapActionFor() below gets the raw namespace and
    // its result is escaped as a whole; passing ns instead would escape it twice.
    const std::string ns = escapeAttribute(serviceNs);
    const auto& operations = SoapEndpoint::operationNames();
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        << "<wsdl:definitions name=\"TavrikWebservice\" targetNamespace=\"" << ns << "\""
        << " xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""
        << " xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
        << " xmlns:xs=\"" << xsdNs << "\""
        << " xmlns:tns=\"" << ns << "\">"
        << "<wsdl:types>" << schema(ns) << "</wsdl:types>";
    // Each message has a single part that names a wrapper element, so every operation listed here
    // needs its pair of wrappers from schema(), or the reference leads nowhere.
    for (const auto& op : operations) {
        out << "<wsdl:message name=\"ITavrikWebservice_" << op << "_InputMessage\">"
            << "<wsdl:part name=\"parameters\" element=\"tns:" << op << "\"/></wsdl:message>"
            << "<wsdl:message name=\"ITavrikWebservice_" << op << "_OutputMessage\">"
            << "<wsdl:part name=\"parameters\" element=\"tns:" << op << "Response\"/></wsdl:message>";
    }
    out << "<wsdl:portType name=\"ITavrikWebservice\">";
    // The wsaw prefix is declared on the same tag that uses it, after its first use; a namespace
    // declaration covers its whole start tag, so the order does not matter.
    for (const auto& op : operations) {
        out << "<wsdl:operation name=\"" << op << "\">"
            << "<wsdl:input wsaw:Action=\"" << escapeAttribute(soapActionFor(serviceNs, op))
            << "\" message=\"tns:ITavrikWebservice_" << op << "_InputMessage\""
            << " xmlns:wsaw=\"http://www.w3.org/2006/05/addressing/wsdl\"/>"
            << "<wsdl:output message=\"tns:ITavrikWebservice_" << op << "_OutputMessage\"/>"
            << "</wsdl:operation>";
    }
    out << "</wsdl:portType>"
        << "<wsdl:binding name=\"BasicHttpBinding_ITavrikWebservice\" type=\"tns:ITavrikWebservice\">"
        << "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>";
    // The binding repeats the port type's operations by name, and its soapAction is the same text
    // as the wsaw:Action above, both from soapActionFor().
    for (const auto& op : operations) {
        out << "<wsdl:operation name=\"" << op << "\">"
            << "<soap:operation soapAction=\"" << escapeAttribute(soapActionFor(serviceNs, op))
            << "\" style=\"document\"/>"
            << "<wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
            << "<wsdl:output><soap:body use=\"literal\"/></wsdl:output>"
            << "</wsdl:operation>";
    }
    out << "</wsdl:binding>"
        << "<wsdl:service name=\"TavrikWebservice\">"
        << "<wsdl:port name=\"BasicHttpBinding_ITavrikWebservice\" binding=\"tns:BasicHttpBinding_ITavrikWebservice\">"
        << "<soap:address location=\"" << escapeAttribute(address) << "\"/>"
        << "</wsdl:port></wsdl:service></wsdl:definitions>";
    return out.str();
}

std::string wsdlDocumentTag(const std::string& document) {
    // FNV-1a over the bytes and the length: not a secret, only a name that
    // changes with the document.
    std::uint64_t hash = 14695981039346656037ull;
    // Read as unsigned char so that bytes from 0x80 up are not sign-extended before the exclusive
    // or. The product wraps modulo 2 to the 64th, which unsigned arithmetic defines.
    for (const unsigned char c : document) hash = (hash ^ c) * 1099511628211ull;
    char text[40];
    // The double quotes are part of an entity tag. The longest result is 16 hash digits, a dash,
    // up to 16 length digits and two quotes, 35 characters and the terminator, which fits the
    // buffer. A document of 255 bytes ends in "-ff".
    std::snprintf(text, sizeof text, "\"%016llx-%zx\"", static_cast<unsigned long long>(hash), document.size());
    return text;
}

// Splits the header value at commas and compares piece by piece. This works because the tags made
// above hold only hex digits, a dash and quotes, never a comma.
bool tagMatches(const std::string& ifNoneMatch, const std::string& tag) {
    std::size_t start = 0;
    // The last piece sets end to the size and so start to one past it, which ends the loop. After
    // a trailing comma start equals the size, and one empty piece is still looked at.
    while (start <= ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', start);
        if (end == std::string::npos) end = ifNoneMatch.size();
        std::string one = ifNoneMatch.substr(start, end - start);
        const std::size_t first = one.find_first_not_of(" \t"), last = one.find_last_not_of(" \t");
        one = first == std::string::npos ? std::string() : one.substr(first, last - first + 1);
        // A weak mark is dropped before comparing, as If-None-Match uses weak comparison: W/"1f-2"
        // matches "1f-2".
        if (one.rfind("W/", 0) == 0) one.erase(0, 2);
        if (one == "*" || one == tag) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace tavrik::sandbox
