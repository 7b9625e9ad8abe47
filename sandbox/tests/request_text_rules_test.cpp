// The log line, the look at attributes before a document is parsed, and
// the parser each thread reuses.
#include "http/request_log.h"
#include "soap/attribute_flood.h"
#include "soap/xml_document.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;

namespace {

TEST(RequestLog, LinesCarryTheTimeAndNeverBreakOnWhatAClientSent) {
    const TimePoint at{std::chrono::milliseconds{1714557787045}};
    const std::string line = requestLogLine(at, "GET", "/x\nGET /forged 200\r\t\x7f\\ \xD8\xAA", "", 404);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.substr(line.find(' ')),
              " GET /x\\x0aGET\\x20/forged\\x20200\\x0d\\x09\\x7f\\x5c\\x20\\xd8\\xaa - 404");
    // The time is the server's local reading of the instant, as GetServertime writes it.
    EXPECT_EQ(line.substr(0, 4), "2024");
    EXPECT_EQ(requestLogLine(at, "POST", "/TavrikWebservice.svc", "GetCredit", 200).substr(line.find(' ')),
              " POST /TavrikWebservice.svc GetCredit 200");
}

TEST(AttributeFlood, CountsTheAttributesOfEachStartTagAlone) {
    const struct {
        const char* document;
        bool flooded;
    } cases[] = {
        {"<a x='1' y=\"2\" z='3'/>", true},
        {"<a x='1' y='2'/><b x='1' y='2'/><c x='1' y='2' z='3'/>", true},
        {"<a x='1' y='2'/><b x='1' y='2'/>", false},
        {"<a x='a=b=c' y=\"=>=\"/>", false},
        {"<a x='1'><!-- a=1 b=2 c=3 --><![CDATA[ <b a=1 b=2 c=3> ]]><?pi a=1 b=2 c=3?>=== text a=b=c=d</a>", false},
        {"<a xmlns='urn:a' xmlns:b='urn:b' b:c='1'/>", true},
        {"<a x='1' y='2'", false},
        {"<!-- unterminated a=1 b=2 c=3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasElementWithMoreAttributesThan(c.document, 2), c.flooded) << c.document;
}

TEST(XmlDocument, EachParseOnAThreadStandsAloneThoughTheParserIsReused) {
    auto failure = [](const std::string& text) {
        try {
            XmlDocument::parse(text);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("parsed");
    };
    EXPECT_NE(failure("<a>\n\n<b></a>").find("(line 3)"), std::string::npos);
    EXPECT_EQ(failure("<a x='1'><b/></a>"), "parsed");
    EXPECT_NE(failure("<!DOCTYPE a><a/>").find("document type declaration"), std::string::npos);
    // The declaration of the document before is not carried over.
    EXPECT_EQ(failure("<a/>"), "parsed");
    EXPECT_NE(failure("<a>\n<b>").find("(line 2)"), std::string::npos);

    // Past the names a parser remembers it is replaced; documents still read.
    for (int i = 0; i < 12000; ++i) {
        const std::string name = "n" + std::to_string(i);
        const XmlDocument document = XmlDocument::parse("<" + name + " " + name + "='v'/>");
        ASSERT_STREQ(reinterpret_cast<const char*>(document.root()->name), name.c_str());
    }
}

}  // namespace
