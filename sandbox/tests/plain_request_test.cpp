// The reader of plain requests against libxml2's parser: what the plain
// reader takes must be well-formed and read the same by the parser, and
// what it leaves must be left whole to the parser.
#include "soap/plain_request.h"
#include "request_tree_text.h"
#include "soap/request_tree_parse.h"
#include "soap_envelopes.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// The plain reader's tree, or "not plain".
std::string plainReading(const std::string& document) {
    RequestTree tree;
    return readPlainRequest(document, tree) ? describe(tree) : "not plain";
}

// The parser's tree, or its fault.
std::string parserReading(const std::string& document) {
    // A std::runtime_error becomes text, so a document that the plain reader took and the parser
    // refused shows up as two unequal strings, with the parser's reason in the failure message.
    try {
        RequestTree tree;
        parseRequestTree(document, tree);
        return describe(tree);
    } catch (const std::runtime_error& error) {
        return std::string("refused: ") + error.what();
    }
}

const std::string soapNs = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string xsiNs = "http://www.w3.org/2001/XMLSchema-instance";

TEST(PlainRequest, ReadsWhatClientsWriteAsTheParserDoes) {
    // In the second document &#1587; and the bytes d8 b3 are the same letter, U+0633, once as a
    // reference and once as UTF-8, and "]] >" is ordinary text because the blank keeps it from
    // being "]]>". In the third, xmlns='' takes b out of the default namespace urn:d, while a
    // stays in it. In the fourth, i and j name one namespace, so b and c carry nil twice, with
    // differing values in either order, and both readers must settle it alike.
    const std::string documents[] = {
        clientEnvelope("GetCredit", security("alice", "s3cret-pass")),
        clientEnvelope("GroupSms", security("a", "b") +
                                       "<model xsi:nil='true' xml:lang='en'><Numbers><string>1</string></Numbers>"
                                       "<Message>a &lt;&gt;&amp;&quot;&apos; &#1587;&#x10FFFF;&#x41; \xd8\xb3 "
                                       "\xf0\x9f\x98\x80 ]] > \t\n</Message></model>"),
        "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<e:Envelope xmlns:e='" + soapNs +
            "'>\n"
            "  <e:Header><h:T xmlns:h='urn:h' e:mustUnderstand='1' /></e:Header>\n"
            "  <e:Body><x:Op xmlns:x='urn:x' xmlns='urn:d'><a/><b xmlns=''>t</b><x:c/></x:Op></e:Body>\n"
            "</e:Envelope>\n\n",
        "<a xmlns:i='" + xsiNs + "' xmlns:j='" + xsiNs + "'><b i:nil='0' j:nil='1'/><c j:nil='1' i:nil='0'/></a>",
        "<a><b x = \"1\" y='2'>mixed<c>more</c>text</b  ></a>",
    };
    for (const auto& document : documents) {
        const std::string plain = plainReading(document);
        EXPECT_NE(plain, "not plain") << document;
        EXPECT_EQ(plain, parserReading(document)) << document;
    }
}

TEST(PlainRequest, LeavesEveryOtherShapeToTheParser) {
    // The test above expects this same envelope to be plain, so in the byte_order_mark row the
    // three bytes in front are the only reason for it to be left.
    const std::string body = clientEnvelope("GetCredit", security("alice", "s3cret-pass"));
    std::string deep;
    for (int i = 0; i < 65; ++i) deep.insert(deep.size() / 2, "<d></d>");
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"byte_order_mark", "\xef\xbb\xbf" + body},
        {"carriage_return", "<a>\r\n</a>"},
        {"comment", "<a><!-- c --></a>"},
        {"cdata", "<a><![CDATA[x]]></a>"},
        {"instruction", "<a><?pi?></a>"},
        {"instruction_before_the_root", "<?pi?><a/>"},
        {"declaration_not_at_the_start", " <?xml version='1.0'?><a/>"},
        {"declaration_of_another_version", "<?xml version='1.1'?><a/>"},
        {"declaration_of_another_encoding", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>"},
        {"declaration_without_version", "<?xml encoding='utf-8'?><a/>"},
        {"declaration_out_of_order", "<?xml version='1.0' standalone='yes' encoding='utf-8'?><a/>"},
        {"document_type", "<!DOCTYPE a><a/>"},
        {"undeclared_prefix", "<p:a/>"},
        {"undeclared_attribute_prefix", "<a p:b='1'/>"},
        {"xml_prefix_on_an_element", "<xml:a/>"},
        {"empty_prefixed_declaration", "<a xmlns:p=''/>"},
        {"declared_xml_prefix", "<a xmlns:xml='http://www.w3.org/XML/1998/namespace'/>"},
        {"xml_namespace_as_default", "<a xmlns='http://www.w3.org/XML/1998/namespace'/>"},
        {"xmlns_namespace_bound", "<a xmlns:p='http://www.w3.org/2000/xmlns/'/>"},
        {"attribute_twice", "<a b='1' b='2'/>"},
        {"attribute_without_blank", "<a b='1'c='2'/>"},
        {"attribute_without_value", "<a b/>"},
        {"attribute_with_reference", "<a b='&amp;'/>"},
        {"attribute_with_tab", "<a b='\t'/>"},
        {"attribute_beyond_ascii", "<a b='\xc3\xa9'/>"},
        {"attribute_with_lt", "<a b='<'/>"},
        {"unknown_entity", "<a>&nbsp;</a>"},
        {"reference_without_semicolon", "<a>&amp</a>"},
        {"null_character_reference", "<a>&#0;</a>"},
        {"surrogate_character_reference", "<a>&#xD800;</a>"},
        {"character_reference_beyond_unicode", "<a>&#x110000;</a>"},
        {"upper_case_x_reference", "<a>&#X41;</a>"},
        {"control_character", "<a>\x01</a>"},
        {"cdata_end_in_text", "<a>]]></a>"},
        {"bad_utf8", "<a>\xff</a>"},
        {"overlong_utf8", "<a>\xc0\xaf</a>"},
        {"utf8_surrogate", "<a>\xed\xa0\x80</a>"},
        {"utf8_noncharacter", "<a>\xef\xbf\xbe</a>"},
        {"cut_utf8", "<a>\xd8</a>"},
        {"name_beyond_ascii", "<\xc3\xa9/>"},
        {"name_with_two_colons", "<a:b:c xmlns:a='urn:a'/>"},
        {"mismatched_end_tag", "<a></b>"},
        {"end_tag_with_another_prefix", "<p:a xmlns:p='u' xmlns:q='u'></q:a>"},
        {"unclosed", "<a>"},
        {"two_roots", "<a/><b/>"},
        {"text_after_the_root", "<a/>x"},
        {"empty", ""},
        {"blank", "  "},
        {"text_only", "text"},
        {"too_deep", deep},
        {"too_long", "<a>" + std::string(1024 * 1024, 'x') + "</a>"},
    };
    // Only the plain reader runs here. The rows mix well-formed XML, such as comment and cdata,
    // with broken XML, such as unclosed, and the expected answer is the same for both. EXPECT
    // rather than ASSERT lets the remaining rows run after one fails.
    for (const auto& c : cases) EXPECT_EQ(plainReading(c.document), "not plain") << c.name;
}

// Requests broken at random, from a few the clients write: whatever the
// plain reader takes, the parser takes and reads alike.
TEST(PlainRequest, AgreesWithTheParserOnRequestsBrokenAtRandom) {
    // The second seed declares e and xsi, so the pieces below that use those prefixes can land in
    // a start tag and still leave a document that resolves.
    const std::string seeds[] = {
        clientEnvelope("GetCredit", security("alice", "s3cret-pass")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><e:Envelope xmlns:e=\"" + soapNs + "\" xmlns:xsi=\"" + xsiNs +
            "\"><e:Header><h:T xmlns:h=\"urn:h\" e:mustUnderstand=\"1\"/></e:Header><e:Body><t:GroupSms "
            "xmlns:t=\"http://tempuri.org/\"><t:model xsi:nil=\"false\"><t:Message>a &amp; b &#1587;</t:Message>"
            "</t:model></t:GroupSms></e:Body></e:Envelope>",
    };
    // The longer pieces are sound in some places and wrong in others: &#65; is fine in text but
    // not inside a tag name. A few, such as the byte ff, are never valid UTF-8.
    const std::string pieces[] = {
        "<",
        ">",
        "/",
        "&",
        ";",
        "#",
        "x",
        ":",
        "=",
        "\"",
        "'",
        " ",
        "\t",
        "\n",
        "\r",
        "!",
        "?",
        "[",
        "]",
        "-",
        "a",
        "0",
        "xmlns",
        "xmlns:p=\"urn:p\"",
        "p:",
        " xsi:nil=\"1\"",
        " e:mustUnderstand=\"true\"",
        "&amp;",
        "&#65;",
        "&#x10FFFF;",
        "&#xD800;",
        "\xc3\xa9",
        "\xff",
        "\xed\xa0\x80",
        "\xef\xbf\xbe",
        "]]>",
        "<!--c-->",
        "<![CDATA[x]]>",
        " xml:lang='en'",
        " xmlns=\"\"",
        "<?xml version=\"1.0\"?>",
        "</a>",
        "<a>",
        "<a/>",
    };
    // The fixed seed makes a run repeatable with the same standard library. The output of mt19937
    // is set by the C++ standard but that of uniform_int_distribution is not, so another library
    // may build other documents and count a different number of plain ones.
    std::mt19937 random(1370);
    // The count must be at least 1, since 0 - 1 would wrap round to the largest std::size_t.
    const auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    int plain = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string document = seeds[pick(std::size(seeds))];
        // The number of changes, 1 to 3, is drawn once in the initialiser; each change works on
        // the result of the one before and can cut into a piece just put in.
        for (std::size_t change = 0, changes = 1 + pick(3); change < changes; ++change) {
            // The position may equal the size, which insert, erase and replace all accept: insert
            // and replace then append the piece, and erase removes nothing.
            const std::size_t at = pick(document.size() + 1);
            switch (pick(3)) {
                case 0:
                    document.insert(at, pieces[pick(std::size(pieces))]);
                    break;
                case 1:
                    // Removes 1 to 4 bytes, but no more than are left: on the last byte, a draw of
                    // 4 removes just that one.
                    document.erase(at, 1 + pick(4));
                    break;
                default:
                    document.replace(at, 1, pieces[pick(std::size(pieces))]);
                    break;
            }
        }
        const std::string reading = plainReading(document);
        if (reading == "not plain") continue;
        ++plain;
        // This one check covers both promises: a refusal by the parser reads "refused: ..." and so
        // differs from the plain reader's tree just as another tree would. ASSERT stops at the
        // first such document and prints it.
        ASSERT_EQ(reading, parserReading(document)) << document;
    }
    // Enough of them stay plain for the comparison to mean something.
    EXPECT_GT(plain, 4000);
}

}  // namespace
