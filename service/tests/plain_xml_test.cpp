/*
 * Holds the plain XML reader to the answers of the libxml2 tree reader by putting the same
 * response documents through both and comparing what comes out. A table of small SOAP responses,
 * grouped roughly by XML feature, pairs each document with whether the plain parser should accept
 * it. Values and error messages are both reduced to strings, so a document that fails has to fail
 * with the same message on either path. Two further tests cover deeply nested elements and answers
 * that hold an array.
 */
#include "soap/plain_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "soap/reader.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"

namespace tavrik {
namespace {

// Registration comes first because the lookup goes through the shared registry instance. It runs
// again on each call, so repeating it in one process must be harmless. Both lookups are
// dereferenced unchecked: the name has to be an operation of ITavrikWebservice. The result refers
// to the registered object and is not a copy.
const OperationInfo& contractOperation(const char* name) {
    RegisterTavrikWebservice();
    return *InterfaceRegistry::instance().find("ITavrikWebservice")->operation(name);
}

// Asks only whether the parser takes the document; the parsed content is dropped. NotPlain is the
// one exception that counts as a no, so anything else thrown escapes and fails the test. False
// does not mean malformed: a well-formed ISO-8859-1 document is expected to give false too.
bool isPlain(const std::string& document) {
    try {
        plain::Document doc;
        plain::parse(document, doc);
        return true;
    } catch (const plain::NotPlain&) {
        return false;
    }
}

// The string result, or the error's message.
template <class Read> std::string outcome(Read read) {
    // When read throws an Error, whatever it had already stored here is discarded and only the
    // message is returned. The "error: " prefix keeps a failure from being mistaken for a value
    // with the same words.
    std::string result;
    try {
        read(result);
    } catch (const Error& e) {
        return std::string("error: ") + e.what();
    }
    return result;
}

// The SOAP 1.1 envelope namespace, shared by the helper below and by the cases that spell out
// their own envelope.
const std::string soap = "http://schemas.xmlsoap.org/soap/envelope/";

// Wraps result in an envelope, a body and one wrapper element. The prolog is placed directly
// before the root, so a case can pass "" and put a DOCTYPE in front itself, or pass a byte order
// mark or a different declaration.
std::string servertime(const std::string& result, const std::string& prolog = "<?xml version=\"1.0\"?>") {
    // The default namespace urn:t is inherited by unprefixed elements inside result, so a case
    // that needs an element in no namespace has to write xmlns='' on it.
    return prolog + "<s:Envelope xmlns:s=\"" + soap + "\"><s:Body><R xmlns=\"urn:t\">" + result +
           "</R></s:Body></s:Envelope>";
}

// Every document is read as libxml2's whole tree reads it; the plain shape
// is read by the plain reader, anything else is left to libxml2.
TEST(PlainReader, ReadsAsTheTreeDoesOrLeavesTheDocumentToLibxml2) {
    // The usual start and end tags. Cases about the tag itself, its attributes or its namespace
    // write the element out in full instead.
    const std::string r = "<GetServertime>", end = "</GetServertime>";
    const struct {
        const char* name;
        // A std::string rather than a char pointer because the UTF-16 case contains a zero byte:
        // its explicit length of 4 keeps that byte, where a plain literal would be cut to three.
        std::string document;
        // What isPlain should return. The comparison of the two readers below is made whichever
        // value this has.
        bool plain;
    } cases[] = {
        {"usual", servertime(r + "12:00" + end), true},
        {"no declaration, byte order mark", servertime(r + "x" + end, "\xEF\xBB\xBF"), true},
        {"full declaration", servertime(r + "x" + end, "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n"),
         true},
        {"the usual declaration", servertime(r + "x" + end, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"), true},
        {"the usual declaration twice",
         servertime(r + "x" + end, "<?xml version=\"1.0\" encoding=\"utf-8\"?><?xml version=\"1.0\"?>"), false},
        {"entities and character references", servertime(r + "a&lt;&amp;&gt;&quot;&apos;&#65;&#x10FFFF;&#13;" + end),
         true},
        {"line feeds", servertime(r + "a\nb\n" + end), true},
        {"carriage returns", servertime(r + "a\r\nb\rc" + end), true},
        {"blanks before a carriage return", servertime(r + "  \r\nx" + end), true},
        {"line ends between elements",
         "<s:Envelope xmlns:s=\"" + soap + "\">\r\n <s:Body>\r<R>  \r\n" + r + "x" + end +
             "</R></s:Body>\r\n</s:Envelope>",
         true},
        {"line ends in an envelope of text only", "<s:Envelope xmlns:s=\"" + soap + "\">  \r\n</s:Envelope>", true},
        {"blanks only", servertime(r + " \t\n" + end), true},
        // libxml2 delivers text in pieces, and drops a piece of blanks only
        // by what follows it: here each is kept.
        {"blanks, then a tab and a letter", servertime(r + "  \tx" + end), true},
        {"blanks, then a non-ASCII letter", servertime(r + "  \xC3\xA9" + end), true},
        {"blanks, then a bracket", servertime(r + "  ]x" + end), true},
        {"blanks around a reference", servertime(r + "  &#32;  &amp;\n" + end), true},
        {"a long run of blanks", servertime(r + std::string(700, ' ') + "\t" + std::string(700, '\n') + "x" + end),
         true},
        {"empty", servertime("<GetServertime/>"), true},
        {"nil",
         "<s:Envelope xmlns:s=\"" + soap +
             "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>"
             "<R><GetServertime i:nil=' true\r\n'>x</GetServertime></R></s:Body></s:Envelope>",
         true},
        {"blanks between elements",
         "<s:Envelope xmlns:s=\"" + soap + "\">\n  <s:Body >\n <R>\n" + r + "t" + end +
             "\n</R>\t</s:Body>\n</s:Envelope >\n",
         true},
        {"default namespace undeclared",
         servertime("<a:X xmlns:a='urn:a'><GetServertime xmlns=''>u</GetServertime></a:X>"), true},
        {"mustUnderstand header",
         "<s:Envelope xmlns:s=\"" + soap +
             "\"><s:Header><H mustUnderstand=\"true\"/>"
             "</s:Header><s:Body><R>" +
             r + "x" + end + "</R></s:Body></s:Envelope>",
         true},
        {"fault",
         "<s:Envelope xmlns:s=\"" + soap +
             "\"><s:Body><s:Fault><faultcode>c</faultcode><faultstring>No"
             "</faultstring></s:Fault></s:Body></s:Envelope>",
         true},
        {"not an envelope", "<Envelope><Body/></Envelope>", true},
        {"markup in the result", servertime(r + "<b>bold</b>" + end), true},
        {"DOCTYPE", "<!DOCTYPE x>" + servertime(r + "x" + end, ""), false},
        {"comment", servertime(r + "<!-- c -->x" + end), true},
        {"CDATA", servertime(r + "<![CDATA[x]]>" + end), true},
        {"processing instruction", servertime(r + "<?p x?>" + end), true},
        {"blanks around CDATA, comments and processing instructions",
         servertime(r + "  <![CDATA[ a&amp;\r\n]]> <!-- c --> b\r <?p q?>  <?p?>" + end), true},
        {"a comment and a processing instruction before and after the root",
         "<?xml version=\"1.0\"?>\n<!-- c -->\n<?p x?>" + servertime(r + "x" + end, "") + "\n<!-- d --><?q?>\n", true},
        {"comments, processing instructions and CDATA between elements",
         servertime("<!-- a --><?p?>" + r + "x" + end + "<![CDATA[ ]]>\n<!---->"), true},
        {"markup characters in a comment", servertime(r + "<!-- <a> & ]]> -->" + end), true},
        {"'--' in a comment", servertime(r + "<!-- a -- b -->" + end), false},
        {"a comment ending in '-'", servertime(r + "<!-- a --->" + end), false},
        {"an unterminated comment", servertime(r + "<!-- a" + end), false},
        {"a control character in a comment", servertime(r + "<!-- \x01 -->" + end), false},
        {"a control character in CDATA", servertime(r + "<![CDATA[\x01]]>" + end), false},
        {"invalid UTF-8 in a processing instruction", servertime(r + "<?p \xC3(?>" + end), false},
        {"an unterminated CDATA section", servertime(r + "<![CDATA[x" + end), false},
        {"a processing instruction named xml", servertime(r + "<?xml x?>" + end), false},
        {"a processing instruction named xml-stylesheet", servertime(r + "<?xml-stylesheet x?>" + end), false},
        {"a processing instruction with a colon", servertime(r + "<?a:b x?>" + end), false},
        {"a processing instruction without a blank", servertime(r + "<?p'x'?>" + end), false},
        {"CDATA outside the root", servertime(r + "x" + end) + "<![CDATA[x]]>", false},
        {"another encoding", servertime(r + "\xE9" + end, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), false},
        {"UTF-16", std::string("\xFF\xFE<\0", 4), false},
        {"blank before the declaration", servertime(r + "x" + end, " <?xml version=\"1.0\"?>"), false},
        {"non-ASCII name", servertime("<\xC3\xA9>x</\xC3\xA9>"), false},
        {"unbound prefix", servertime("<p:GetServertime>x</p:GetServertime>"), false},
        {"namespace name that is no URI", servertime("<GetServertime xmlns='a b'>x</GetServertime>"), false},
        {"namespace name with a reference", servertime("<GetServertime xmlns='urn:a&amp;b'>x</GetServertime>"), true},
        {"xml prefix", servertime("<GetServertime xml:lang='fa'>x</GetServertime>"), false},
        {"repeated attribute", servertime("<GetServertime a='1' a='2'>x</GetServertime>"), false},
        {"one attribute through two prefixes",
         servertime("<GetServertime xmlns:a='urn:a' xmlns:b='urn:a' a:n='1' b:n='2'>x</GetServertime>"), false},
        {"attributes unseparated", servertime("<GetServertime a='1'b='2'>x</GetServertime>"), false},
        {"'<' in a value", servertime("<GetServertime a='<'>x</GetServertime>"), false},
        {"unknown entity", servertime(r + "&nbsp;" + end), false},
        {"reference to no character", servertime(r + "&#0;" + end), false},
        {"upper-case hex reference", servertime(r + "&#X41;" + end), false},
        {"']]>' in text", servertime(r + "a]]>b" + end), false},
        {"invalid UTF-8", servertime(r + "\xC3(" + end), false},
        {"U+FFFE", servertime(r + "\xEF\xBF\xBE" + end), false},
        {"control character", servertime(r + "\x01" + end), false},
        {"mismatched end tag", servertime(r + "x</GetServertim>"), false},
        {"text after the root", servertime(r + "x" + end) + "x", false},
        {"second root", servertime(r + "x" + end) + "<a/>", false},
        {"unterminated", servertime(r + "x" + end).substr(0, 150), false},
        {"empty document", "", false},
        {"too many attributes",
         servertime("<GetServertime" +
                    [] {
                        // The names run from a0 to a39 and are all different, so the refusal comes
                        // from their number and not from the repeated-attribute rule.
                        std::string a;
                        for (int i = 0; i < 40; ++i) a += " a" + std::to_string(i) + "='1'";
                        return a;
                    }() +
                    ">x</GetServertime>"),
         false},
    };
    const auto& op = contractOperation("GetServertime");
    // The checks are EXPECTs, so one failing case does not hide the rest; its name is printed with
    // the failure.
    for (const auto& c : cases) {
        EXPECT_EQ(isPlain(c.document), c.plain) << c.name;
        const std::string read =
            outcome([&](std::string& s) { readResponse(op, c.document, ResultRef::to<std::string>(s)); });
        // The tree reader takes a bare pointer to the result where readResponse takes a ResultRef,
        // but both fill the same kind of string.
        const std::string tree = outcome([&](std::string& s) { readResponseFromTree(op, c.document, &s); });
        // For malformed documents this compares two error messages, so changing the wording on one
        // path alone breaks the test.
        EXPECT_EQ(read, tree) << c.name;
    }
}

// The depth passed in counts only the <a> elements. Envelope, Body, R and GetServertime add four,
// so 50 stands for 54 open elements and 100 for 104. The test brackets the limit between those two
// and does not pin its exact value.
TEST(PlainReader, NestingNearTheParsersLimitIsLeftToLibxml2) {
    const auto nested = [](int depth) {
        std::string open, close;
        // Both strings grow together, so the tags always balance: depth 2 gives <a><a></a></a>. A
        // refusal is therefore due to depth and not to a mismatched tag.
        for (int i = 0; i < depth; ++i) open += "<a>", close += "</a>";
        return servertime("<GetServertime>" + open + close + "</GetServertime>");
    };
    EXPECT_TRUE(isPlain(nested(50)));
    EXPECT_FALSE(isPlain(nested(100)));
}

// An array answer streams through the plain reader and reads as the tree.
TEST(PlainReader, StreamedArraysReadAsTheTree) {
    const auto& op = contractOperation("GetSenderNumbers");
    // Three items that differ on purpose: one with a reference, one prefixed in another namespace
    // with blanks around its text, and one empty.
    const std::string items = "<string>a&amp;b</string><x:string xmlns:x='urn:x'> c </x:string><string/>";
    // The same items come back in four settings: as they are, with a line feed after the root,
    // with a comment behind the last item, and with an extra item that has a child element where
    // text belongs.
    for (const std::string& document :
         {servertime("<GetSenderNumbersResult>" + items + "</GetSenderNumbersResult>"),
          servertime("<GetSenderNumbersResult>" + items + "</GetSenderNumbersResult>") + "\n",
          servertime("<GetSenderNumbersResult>" + items + "<!-- c --></GetSenderNumbersResult>"),
          servertime("<GetSenderNumbersResult>" + items + "<string><b/></string></GetSenderNumbersResult>")}) {
        // Declared inside the loop so that both arrays start empty for each document and no items
        // carry over.
        ArrayOfString streamed, tree;
        // The lambda ignores the string it is given, so a successful read yields "" and this
        // result carries nothing but a possible error message.
        const std::string read =
            outcome([&](std::string&) { readResponse(op, document, ResultRef::to<ArrayOfString>(streamed)); });
        const std::string whole = outcome([&](std::string&) { readResponseFromTree(op, document, &tree); });
        EXPECT_EQ(read, whole) << document;
        // Checked even when both reads fail, so the items stored before an error have to match as
        // well.
        EXPECT_EQ(streamed, tree) << document;
    }
}

}  // namespace
}  // namespace tavrik
