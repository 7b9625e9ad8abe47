// The log line, the look at attributes before a document is parsed, and
// the parser each thread reuses, with libxml2's tree and with the
// request's own.
#include "http/request_log.h"
#include "soap/attribute_flood.h"
#include "soap/plain_request.h"
#include "soap/request_tree_parse.h"
#include "soap/xml_document.h"

#include <libxml/tree.h>

#include <gtest/gtest.h>

using namespace tavrik::sandbox;

namespace {

// The path holds a line feed, spaces, a carriage return, a tab, a DEL, a backslash and bytes
// beyond ASCII. Each comes out as \x and two lowercase hex digits, so the byte 0x0a becomes the
// four characters \x0a. Spaces are escaped because a plain one separates the fields, and the
// backslash so that a client cannot send text that looks like an escape.
TEST(RequestLog, LinesCarryTheTimeAndNeverBreakOnWhatAClientSent) {
    // Milliseconds since the epoch. The instant falls well inside 2024, so the check of the year
    // below holds in whatever time zone the test runs.
    const TimePoint at{std::chrono::milliseconds{1714557787045}};
    const std::string line = requestLogLine(at, "GET", "/x\nGET /forged 200\r\t\x7f\\ \xD8\xAA", "", 404);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Cutting at the first space drops the time and leaves the fields after it. The empty
    // operation is written as "-", which keeps the status in its usual place.
    EXPECT_EQ(line.substr(line.find(' ')),
              " GET /x\\x0aGET\\x20/forged\\x20200\\x0d\\x09\\x7f\\x5c\\x20\\xd8\\xaa - 404");
    // The time is the server's local reading of the instant, as GetServertime writes it.
    EXPECT_EQ(line.substr(0, 4), "2024");
    EXPECT_EQ(requestLogLine(at, "POST", "/TavrikWebservice.svc", "GetCredit", 200).substr(line.find(' ')),
              " POST /TavrikWebservice.svc GetCredit 200");
}

// Namespace declarations count as attributes, so two of them and b:c make three. An '=' inside a
// quoted value, a comment, CDATA, a processing instruction, a closing tag or plain text does not
// count, nor does a name that has no '=' yet. In the row with y='2 z=' the quote swallows z, which
// leaves two.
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
        {"<a x='>' y='<' z='3'/>", true},
        {"<a x=\"'\" y='\"' z='3'/>", true},
        {"<a x='1' y='2 z='3'/>", false},
        {"<a x='1' <b y='1' z='1' w='1'/>", true},
        {"<a x='1' y='2' z", false},
        {"<", false},
        {"<!", false},
        {"<!DOCTYPE a x=1 y=2 z=3><a/>", false},
        {"<?pi a=1 b=2 c=3", false},
        {"<a/></b x=1 y=2 z=3>", false},
        {"<![CDATA[ unterminated a=1 b=2 c=3", false},
    };
    // With a limit of 2 the third attribute of one tag is what tips the answer; two tags of two
    // attributes each stay under it.
    for (const auto& c : cases) EXPECT_EQ(hasElementWithMoreAttributesThan(c.document, 2), c.flooded) << c.document;
}

TEST(XmlDocument, EachParseOnAThreadStandsAloneThoughTheParserIsReused) {
    // Only the outcome matters here, so the parsed document is dropped at once and the message of
    // the error is returned, or "parsed" when nothing was thrown.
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
        // Each round uses a name not seen before, for the element and for its attribute, so the
        // parser's store of names keeps growing.
        const std::string name = "n" + std::to_string(i);
        const XmlDocument document = XmlDocument::parse("<" + name + " " + name + "='v'/>");
        ASSERT_STREQ(reinterpret_cast<const char*>(document.root()->name), name.c_str());
    }
}

// What the parse made of a document: its root's name and text, or why it
// was refused. Both readers must say the same.
std::string outcomeOf(const std::string& text) {
    std::string outcome;
    try {
        const XmlDocument document = XmlDocument::parse(text);
        // The content is the text of the root and of everything below it, in a buffer that the
        // caller must release with xmlFree.
        xmlChar* content = xmlNodeGetContent(document.root());
        outcome = reinterpret_cast<const char*>(document.root()->name) + std::string(": ");
        outcome += reinterpret_cast<const char*>(content);
        xmlFree(content);
    } catch (const std::runtime_error& error) {
        outcome = std::string("refused: ") + error.what();
    }
    std::string own;
    try {
        RequestTree tree;
        // The plain reader goes first, and the full parser runs only when it returns false. The
        // result must not depend on which of the two filled the tree.
        if (!readPlainRequest(text, tree)) parseRequestTree(text, tree);
        own = std::string(tree.root()->name) + ": " + std::string(tree.root()->text);
    } catch (const std::runtime_error& error) {
        own = std::string("refused: ") + error.what();
    }
    // A mismatch is reported here without stopping, and the libxml2 outcome is returned, so a
    // caller that compares it with an expected text checks both readers.
    EXPECT_EQ(own, outcome) << "the request's own tree";
    return outcome;
}

TEST(XmlDocument, ReadsLongDocumentsAndOtherEncodingsWhole) {
    // Long enough that the parser moves its window over the input many times.
    std::string items;
    std::string texts;
    for (int i = 0; i < 2000; ++i) {
        items += "<i n='" + std::to_string(i) + "'>" + std::to_string(i) + "</i>\n";
        texts += std::to_string(i) + "\n";
    }
    // In ISO-8859-1 the last letter is the single byte 0xe9; the outcome expects it as the two
    // UTF-8 bytes 0xc3 0xa9. The text before it is long, so the conversion has to last well past
    // the first line.
    const std::string latin = std::string(6000, 'x') + "caf\xe9";
    const struct {
        const char* name;
        std::string document;
        std::string outcome;
    } cases[] = {
        {"long", "<r>" + items + "</r>", "r: " + texts},
        {"long_cut", "<r>" + items, "refused: Premature end of data in tag r line 1 (line 2001)"},
        {"long_with_more_after", "<r>" + items + "</r><s/>",
         "refused: Extra content at the end of the document (line 2001)"},
        {"latin1_past_its_first_line", "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>" + latin + "</r>",
         "r: " + std::string(6000, 'x') + "caf\xc3\xa9"},
        {"latin1_cut", "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>" + latin,
         "refused: Premature end of data in tag r line 2 (line 2)"},
        {"utf16_with_its_mark", std::string("\xff\xfe<\0r\0>\0\xe9\0<\0/\0r\0>\0", 18), "r: \xc3\xa9"},
        {"utf8_with_its_mark", "\xef\xbb\xbf<r>\xd8\xb3</r>", "r: \xd8\xb3"},
        {"utf8_declared", "<?xml version='1.0' encoding='utf-8'?><r>" + std::string(5000, 'y') + "</r>",
         "r: " + std::string(5000, 'y')},
        {"not_utf8", "<r>\xff</r>",
         "refused: Input is not proper UTF-8, indicate encoding !\nBytes: 0xFF 0x3C 0x2F 0x72 (line 1)"},
        {"empty", "", "refused: Document is empty (line 1)"},
        {"unknown_encoding", "<?xml version='1.0' encoding='no-such'?><r/>",
         "refused: Unsupported encoding no-such (line 1)"},
    };
    // The UTF-16 row gives its length, 18, because its text holds zero bytes and would otherwise
    // end at the first of them.
    for (const auto& c : cases) EXPECT_EQ(outcomeOf(c.document), c.outcome) << c.name;
}

// A tree borrowed from the thread, as the endpoint reads a request.
RequestTreePtr parsed(const std::string& text) {
    RequestTreePtr tree = borrowRequestTree();
    parseRequestTree(text, *tree);
    return tree;
}

TEST(RequestTree, EachParseOnAThreadStandsAlone) {
    RequestTreePtr first = parsed("<a xmlns='urn:a'><b>x</b>y<c/></a>");
    // A second tree while the first is held: each has buffers of its own.
    const RequestTreePtr second = parsed("<p:r xmlns:p='urn:b'><q>z</q></p:r>");
    const RequestNode* a = first->root();
    EXPECT_EQ(a->name, "a");
    EXPECT_EQ(a->ns, "urn:a");
    // An element's text includes that of its descendants in document order: x from b, then the y
    // that follows it.
    EXPECT_EQ(a->text, "xy");
    ASSERT_NE(a->firstChild, nullptr);
    EXPECT_EQ(a->firstChild->text, "x");
    ASSERT_NE(a->firstChild->next, nullptr);
    EXPECT_EQ(a->firstChild->next->name, "c");
    // The element c has no prefix and takes the default namespace of a. Further down, q gets an
    // empty namespace, since its parent declares only the prefix p.
    EXPECT_EQ(a->firstChild->next->ns, "urn:a");
    EXPECT_EQ(a->firstChild->next->next, nullptr);
    EXPECT_EQ(second->root()->name, "r");
    EXPECT_EQ(second->root()->ns, "urn:b");
    EXPECT_EQ(second->root()->firstChild->ns, "");
    EXPECT_EQ(second->root()->text, "z");

    // A tree given back is lent again, emptied.
    const RequestTree* const kept = first.get();
    first.reset();
    const RequestTreePtr third = parsed("<s/>");
    EXPECT_EQ(third.get(), kept);
    EXPECT_EQ(third->root()->name, "s");
    EXPECT_EQ(third->root()->text, "");
    EXPECT_EQ(third->root()->firstChild, nullptr);
}

TEST(RequestTree, AThreadKeepsTheBuffersOfUsualRequestsOnly) {
    // The borrowed tree goes back at the end of the expression, so the lambda measures the
    // thread's spare and leaves it in place.
    const auto spareCapacity = [] { return borrowRequestTree()->capacity(); };
    parsed("<r><i>1</i><i>2</i></r>");
    const std::size_t usual = spareCapacity();
    EXPECT_GT(usual, 0u) << "the buffers of a usual request are kept for the next";

    std::string items;
    // The digits alone come to 88890 bytes, already more than the 64 KiB (65536 bytes) the checks
    // below use.
    for (int i = 0; i < 20000; ++i) items += "<i>" + std::to_string(i) + "</i>";
    {
        // The inner scope gives the large tree back before the spare is measured again.
        const RequestTreePtr large = parsed("<r>" + items + "</r>");
        EXPECT_GT(large->capacity(), 64u * 1024u);
    }
    // The large tree was freed, and the thread's spare is a new one.
    EXPECT_LT(spareCapacity(), 64u * 1024u);
}

}  // namespace
