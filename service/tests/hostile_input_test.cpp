// Response bodies written to harm the client: entities that name local files,
// entity bombs, deep nesting, foreign encodings and broken UTF-8. Each must end
// in a result or an ordinary error, never in a leak of a file's content, a
// crash or text that is not UTF-8.
#include "soap/reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <libxml/xmlstring.h>
#include <sys/resource.h>

#include "error_cases.h"
#include "loopback_server.h"
#include "metadata/value_storage.h"
#include "soap/markup_scan.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/invoker.h"

namespace tavrik {
namespace {

const OperationInfo& contractOperation(const char* name) {
    RegisterTavrikWebservice();
    return *InterfaceRegistry::instance().find("ITavrikWebservice")->operation(name);
}

std::string envelope(const std::string& body, const std::string& prolog = "") {
    return prolog + "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

std::string serverTime(const std::string& document) {
    std::string result;
    readResponse(contractOperation("GetServertime"), document, ResultRef::to<std::string>(result));
    return result;
}

// Whether the text is well-formed UTF-8, by libxml2's own check.
bool isUtf8(const std::string& s) { return xmlCheckUTF8(reinterpret_cast<const xmlChar*>(s.c_str())) != 0; }

// A file with a marker that must never show up in anything the reader returns.
class ExternalEntity : public ::testing::Test {
protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() /
               ("tavrik-secret-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
        std::ofstream(path) << marker;
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::string doctype(const std::string& declarations) const {
        return "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [" + declarations + "]>";
    }
    std::string fileUrl() const { return "file://" + path.string(); }

    // The result or, for a failed read, the error text: whichever the caller sees.
    std::string outcome(const OperationInfo& operation, const std::string& document) {
        const ValueStorage result(operation.result);
        std::string seen = messageOf([&] { readResponse(operation, document, result.result()); });
        if (operation.result->kind == Kind::Array)
            for (const auto& n : result.as<ArrayOfString>()) seen += "|" + n;
        if (operation.result->kind == Kind::String) seen = result.as<std::string>() + "|" + seen;
        return seen;
    }

    const std::string marker = "TOP-SECRET-7c1f";
    std::filesystem::path path;
};

TEST_F(ExternalEntity, NamingALocalFileIsNeverResolved) {
    const std::string general = doctype("<!ENTITY xxe SYSTEM \"" + fileUrl() + "\">");
    const std::string parameter = doctype("<!ENTITY % p SYSTEM \"" + fileUrl() + "\"> %p;");
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope SYSTEM \"" + fileUrl() + "\">";
    const auto& time = contractOperation("GetServertime");
    const auto& credit = contractOperation("GetCredit");
    const auto& senders = contractOperation("GetSenderNumbers");
    const struct {
        const OperationInfo& operation;
        std::string document;
    } cases[] = {
        // In a string result, which would carry the file's text back.
        {time, envelope("<R><GetServertimeResult>&xxe;</GetServertimeResult></R>", general)},
        {time, envelope("<R><GetServertimeResult>a<b>&xxe;</b></GetServertimeResult></R>", general)},
        // In an integer result, whose error text quotes what it read.
        {credit, envelope("<R><GetCreditResult>&xxe;</GetCreditResult></R>", general)},
        // In a fault, whose message and detail are shown to the user.
        {credit, envelope("<s:Fault><faultstring>&xxe;</faultstring><detail>&xxe;</detail></s:Fault>", general)},
        // In an attribute, where entities are always replaced.
        {time, envelope("<R><GetServertimeResult a=\"&xxe;\">x</GetServertimeResult></R>", general)},
        // In the items of an array result, which is read while the document streams.
        {senders, envelope("<R><GetSenderNumbersResult><string>&xxe;</string><string>a<b>&xxe;</b></string>"
                           "</GetSenderNumbersResult></R>",
                           general)},
        // A parameter entity and an external DTD subset.
        {time, envelope("<R><GetServertimeResult>x</GetServertimeResult></R>", parameter)},
        {time, envelope("<R><GetServertimeResult>x</GetServertimeResult></R>", external)},
    };
    for (const auto& c : cases) {
        const std::string seen = outcome(c.operation, c.document);
        EXPECT_EQ(seen.find(marker), std::string::npos) << c.document << "\n gave " << seen;
    }
}

// Entities declared in the document's own DTD are replaced by their text
// wherever they stand; an external one reads as empty.
TEST(HostileDocument, InternalEntitiesAreReplaced) {
    const std::string prolog =
        "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY e \"E\"><!ENTITY n \"42\">"
        "<!ENTITY c \"&#65;&#x42;\"><!ENTITY nested \"[&e;]\"><!ENTITY status \"InsufficientCredit\">"
        "<!ENTITY items \"<string>1</string><string>2</string>\"><!ENTITY ext SYSTEM \"file:///etc/hostname\">]>";
    const auto& time = contractOperation("GetServertime");
    const auto& credit = contractOperation("GetCredit");
    const auto& senders = contractOperation("GetSenderNumbers");
    const auto& send = contractOperation("GroupSms");
    const struct {
        const OperationInfo& operation;
        const char* body;
        const char* outcome;  // the value read, or the error
    } cases[] = {
        {time, "<R><GetServertimeResult>x&e;y</GetServertimeResult></R>", "xEy"},
        {time, "<R><GetServertimeResult>&c;&nested;</GetServertimeResult></R>", "AB[E]"},
        {time, "<R><GetServertimeResult>a&ext;b</GetServertimeResult></R>", "ab"},
        {time, "<R><GetServertimeResult at=\"&e;\">&e;<![CDATA[&e;]]></GetServertimeResult></R>", "E&e;"},
        {credit, "<R><GetCreditResult>&n;</GetCreditResult></R>", "42"},
        {credit, "<R><GetCreditResult>&e;</GetCreditResult></R>", "'E' is not a valid integer value"},
        {send, "<R><GroupSmsResult><Status>&status;</Status></GroupSmsResult></R>", "InsufficientCredit"},
        // An array result, whose items may come from an entity as well.
        {senders, "<R><GetSenderNumbersResult><string>&e;</string>&items;</GetSenderNumbersResult></R>", "E|1|2"},
    };
    for (const auto& c : cases) {
        ValueStorage result(c.operation.result);
        std::string seen = messageOf([&] { readResponse(c.operation, envelope(c.body, prolog), result.result()); });
        if (seen == "(no error)") {
            switch (c.operation.result->kind) {
                case Kind::String:
                    seen = result.as<std::string>();
                    break;
                case Kind::Int32:
                    seen = std::to_string(result.as<std::int32_t>());
                    break;
                case Kind::Array:
                    seen.clear();
                    for (const auto& n : result.as<ArrayOfString>()) seen += (seen.empty() ? "" : "|") + n;
                    break;
                default: {
                    const auto& record = static_cast<const ReturnSmsResult&>(*result.as<std::unique_ptr<Remotable>>());
                    seen = record.Status() == SmsReturn::InsufficientCredit ? "InsufficientCredit" : "another status";
                }
            }
        }
        EXPECT_EQ(seen, c.outcome) << c.body;
    }
}

// The process's peak resident size so far, in bytes.
long peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// Replacing entities is held to libxml2's limits on amplification: a
// document that would grow a thousandfold fails fast, without growing.
TEST(HostileDocument, AnAmplifyingEntityFailsWithBoundedMemory) {
    // One entity of 100 KB used 10,000 times: 1 GB of text if it were replaced.
    std::string references;
    for (int i = 0; i < 10000; ++i) references += "&big;";
    const std::string document =
        envelope("<R><GetServertimeResult>" + references + "</GetServertimeResult></R>",
                 "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY big \"" + std::string(100000, 'x') + "\">]>");
    const long before = peakResidentBytes();
    const std::string message = messageOf([&] { serverTime(document); });
    EXPECT_NE(message.find("\r\nLine: "), std::string::npos) << message.substr(0, 200);
    // libxml2 copies some 10 MB before it stops (a few hundred under
    // AddressSanitizer, which keeps freed memory a while); far from 1 GB.
    EXPECT_LT(peakResidentBytes() - before, 512L << 20);
}

TEST(HostileDocument, AnEntityBombFailsWithoutExpanding) {
    // Ten levels of ten references: 10^10 copies if it were expanded.
    std::string declarations = "<!ENTITY lol0 \"lollollollollollollollollollol\">";
    for (int level = 1; level < 10; ++level) {
        declarations += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) declarations += "&lol" + std::to_string(level - 1) + ";";
        declarations += "\">";
    }
    const std::string document = envelope("<R><GetServertimeResult>&lol9;</GetServertimeResult></R>",
                                          "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [" + declarations + "]>");
    const std::string message = messageOf([&] { serverTime(document); });
    EXPECT_NE(message.find("\r\nLine: "), std::string::npos) << message;
    // The same in the items of an array result.
    ArrayOfString numbers;
    const std::string inArray = messageOf([&] {
        readResponse(contractOperation("GetSenderNumbers"),
                     envelope("<R><GetSenderNumbersResult><string>&lol9;</string></GetSenderNumbersResult></R>",
                              "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [" + declarations + "]>"),
                     ResultRef::to<ArrayOfString>(numbers));
    });
    EXPECT_NE(inArray.find("\r\nLine: "), std::string::npos) << inArray;
}

TEST(HostileDocument, DeepNestingFailsWithTheParseError) {
    constexpr int depth = 100000;
    std::string nested;
    nested.reserve(depth * 7 + 64);
    for (int i = 0; i < depth; ++i) nested += "<a>";
    for (int i = 0; i < depth; ++i) nested += "</a>";
    const std::string document = envelope("<R><GetServertimeResult>" + nested + "</GetServertimeResult></R>");
    const std::string message = messageOf([&] { serverTime(document); });
    EXPECT_NE(message.find("\r\nLine: 1\r\n"), std::string::npos) << message.substr(0, 200);

    // The same depth inside a record and an array result.
    std::unique_ptr<Remotable> record;
    EXPECT_NE(messageOf([&] {
                  readResponse(contractOperation("GroupSms"),
                               envelope("<R><GroupSmsResult><TavIds>" + nested + "</TavIds></GroupSmsResult></R>"),
                               ResultRef::to<ReturnSmsResult>(record));
              }).find("\r\nLine: "),
              std::string::npos);
    ArrayOfString numbers;
    EXPECT_NE(messageOf([&] {
                  readResponse(contractOperation("GetSenderNumbers"),
                               envelope("<R><GetSenderNumbersResult><string>" + nested +
                                        "</string></GetSenderNumbersResult></R>"),
                               ResultRef::to<ArrayOfString>(numbers));
              }).find("\r\nLine: "),
              std::string::npos);
}

// A nesting the parser accepts is read to its end, whatever its depth.
TEST(HostileDocument, NestingWithinTheParsersLimitIsRead) {
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "<a>";
    nested += "x";
    for (int i = 0; i < 200; ++i) nested += "</a>";
    EXPECT_EQ(serverTime(envelope("<R><GetServertimeResult>" + nested + "</GetServertimeResult></R>")), nested);
}

// Beyond the parser's 10 MB limit for looking ahead in one piece, a document
// of many elements is read all the same, by either reader.
TEST(HostileDocument, ALargeTreeIsRead) {
    std::string padding;
    padding.reserve(13u << 20);
    while (padding.size() < (12u << 20)) padding += "<p>" + std::string(200, 'x') + "</p>";
    for (const std::string prolog : {"", "<!DOCTYPE x>"}) {
        std::int32_t credit = 0;
        readResponse(contractOperation("GetCredit"),
                     prolog + envelope("<R><GetCreditResult>5</GetCreditResult><Pad>" + padding + "</Pad></R>"),
                     ResultRef::to<std::int32_t>(credit));
        EXPECT_EQ(credit, 5) << prolog;
    }
}

// A flood of small elements or attributes would take tens of times the
// body's size as a tree: the call ends with a clear message instead.
TEST(HostileDocument, ATreeBeyondTheMemoryBoundIsRefused) {
    std::string empties, attributes;
    while (empties.size() < (24u << 20)) empties += "<p/>";
    while (attributes.size() < (24u << 20)) attributes += "<p a='' b='' c='' d=''/>";
    for (const std::string& flood : {empties, attributes}) {
        for (const std::string prolog : {"", "<!DOCTYPE x>"}) {
            const std::string message = messageOf([&] {
                std::int32_t credit = 0;
                readResponse(contractOperation("GetCredit"),
                             prolog + envelope("<R><GetCreditResult>5</GetCreditResult><Pad>" + flood + "</Pad></R>"),
                             ResultRef::to<std::int32_t>(credit));
            });
            EXPECT_EQ(message.substr(0, 68), "Document too large to read: its tree would take more than 68 MB of m")
                << message.substr(0, 100);
        }
    }
}

// One text node beyond the parser's 10,000,000-byte limit stops the parse
// there: the call ends with the parse error, never with what was read before.
TEST(HostileDocument, ATextBeyondTheParsersLimitFailsTheCall) {
    std::string huge;
    huge.resize(11'000'000, 'w');
    const auto isParseError = [](const std::string& message) {
        return message.find("huge text node\r\nLine: 1\r\n") != std::string::npos;
    };

    // A send that failed, with a long warning before its status, through a whole call.
    test::LoopbackServer server;
    server.enqueue(test::ScriptedReply::answer(
        200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}},
        envelope("<GroupSmsResponse><GroupSmsResult><WarningMessage>" + huge +
                 "</WarningMessage><Status>InsufficientCredit</Status></GroupSmsResult></GroupSmsResponse>")));
    RegisterTavrikWebservice();
    Invoker invoker;
    invoker.setAddress(server.url("/svc"));
    ITavrikWebservice service(invoker);
    AuthenticationModel security;
    GroupSmsModel model;
    const std::string sent = messageOf([&] { service.GroupSms(&security, &model); });
    EXPECT_TRUE(isParseError(sent)) << sent.substr(0, 200);

    // A string result followed by garbage, and an array result whose items
    // go on after the long one, read while streaming and from the tree.
    const std::string stringResult = envelope("<R><GetServertimeResult>" + huge + "</GetServertimeResult></R>") + "<<";
    EXPECT_TRUE(isParseError(messageOf([&] { serverTime(stringResult); })));
    const std::string arrayResult = envelope("<R><GetSenderNumbersResult><string>1</string><string>" + huge +
                                             "</string><string>2</string></GetSenderNumbersResult></R>");
    const auto& senders = contractOperation("GetSenderNumbers");
    ArrayOfString numbers;
    EXPECT_TRUE(
        isParseError(messageOf([&] { readResponse(senders, arrayResult, ResultRef::to<ArrayOfString>(numbers)); })));
    EXPECT_TRUE(isParseError(messageOf([&] { readResponseFromTree(senders, arrayResult, &numbers); })));
    EXPECT_TRUE(numbers.empty());
}

// UTF-16 little-endian with its byte-order mark, from UTF-8 text of the Basic
// Multilingual Plane.
std::string utf16le(std::string_view utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code;
        if (c < 0x80) {
            code = c;
            i += 1;
        } else if ((c >> 5) == 6) {
            code = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            i += 2;
        } else {
            code = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += 3;
        }
        out += static_cast<char>(code & 0xFF);
        out += static_cast<char>(code >> 8);
    }
    return out;
}

TEST(HostileDocument, AnArrayAnswerWithALongTextOutOfThePlainShapeReadsAsTheTree) {
    // The DTD keeps the document from the plain reader, so libxml2 reads it.
    const std::string text(300000, 'm');
    const std::string document = envelope(
        "<GetSenderNumbersResponse xmlns=\"http://tempuri.org/\"><!-- a comment --><GetSenderNumbersResult>"
        "<string>1</string><string>" +
            text + "</string></GetSenderNumbersResult></GetSenderNumbersResponse>",
        "<?xml version=\"1.0\"?><!DOCTYPE x>");
    ArrayOfString read, fromTree;
    readResponse(contractOperation("GetSenderNumbers"), document, ResultRef::to<ArrayOfString>(read));
    readResponseFromTree(contractOperation("GetSenderNumbers"), document, &fromTree);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].size(), text.size());
    EXPECT_EQ(read, fromTree);
}

TEST(HostileDocument, DeclaredEncodingsAreDecoded) {
    // "سلام پول" (hello, money; pe is a letter of Persian's own) in UTF-8 and in windows-1256.
    const std::string persian = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd9\xbe\xd9\x88\xd9\x84";
    const std::string persian1256 = "\xd3\xe1\xc7\xe3 \x81\xe6\xe1";
    const std::string inWindows1256 = envelope("<R><GetServertimeResult>" + persian1256 + "</GetServertimeResult></R>",
                                               "<?xml version=\"1.0\" encoding=\"windows-1256\"?>");
    EXPECT_EQ(serverTime(inWindows1256), persian);

    const std::string inUtf16 = utf16le(envelope("<R><GetServertimeResult>" + persian + "</GetServertimeResult></R>",
                                                 "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
    EXPECT_EQ(serverTime(inUtf16), persian);
    // Long enough to be parsed in several pieces, a piece ending inside a character.
    std::string longText, long1256;
    for (int i = 0; i < 20000; ++i) longText += persian, long1256 += persian1256;
    EXPECT_EQ(serverTime(envelope("<R><GetServertimeResult>" + long1256 + "</GetServertimeResult></R>",
                                  "<?xml version=\"1.0\" encoding=\"windows-1256\"?>")),
              longText);
    EXPECT_EQ(serverTime(utf16le(envelope("<R><GetServertimeResult>" + longText + "</GetServertimeResult></R>"))),
              longText);
    EXPECT_EQ(serverTime(envelope("<R><GetServertimeResult>" + longText + "</GetServertimeResult></R>")), longText);
    // An array result, read while the document streams, alike.
    ArrayOfString numbers;
    readResponse(
        contractOperation("GetSenderNumbers"),
        envelope("<R><GetSenderNumbersResult><string>" + persian1256 + "</string></GetSenderNumbersResult></R>",
                 "<?xml version=\"1.0\" encoding=\"windows-1256\"?>"),
        ResultRef::to<ArrayOfString>(numbers));
    EXPECT_EQ(numbers, ArrayOfString{persian});
    // A byte-order mark alone names the encoding as well.
    EXPECT_EQ(serverTime(utf16le(envelope("<R><GetServertimeResult>" + persian + "</GetServertimeResult></R>"))),
              persian);
}

// `count` attributes, each " <prefix><n>=<quote><quote>" with a value the
// parser reads as text.
std::string attributes(int count, const std::string& prefix = "a", const std::string& value = "\"\"") {
    std::string out;
    for (int i = 0; i < count; ++i) out += " " + prefix + std::to_string(i) + "=" + value;
    return out;
}

// libxml2 compares an element's attributes pairwise: 200,000 on one element
// would hold the call for minutes. More than 256 are refused before the
// parser sees them, wherever the element stands and however it is written.
TEST(HostileDocument, TooManyAttributesOnAnElementOrNamespacesInScopeAreRefused) {
    const std::string flood = attributes(200000);
    const std::string refused = "Too many attributes on one element (more than 256)\r\nLine: ";
    const std::string tooManyNamespaces = "Too many namespace declarations in scope (more than 256)\r\nLine: ";
    const auto& time = contractOperation("GetServertime");
    const auto& senders = contractOperation("GetSenderNumbers");
    const std::string entityProlog = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY e \"&#60;x" +
                                     attributes(300, "a", "'&#62;'") + "/>\">]>";
    std::string declared = "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ATTLIST GetServertimeResult";
    for (int i = 0; i < 300; ++i) declared += " d" + std::to_string(i) + " CDATA \"v\"";
    declared += ">]>";
    const struct {
        const char* name;
        const OperationInfo& operation;
        std::string document;
        const char* line;  // the line the error names
    } cases[] = {
        {"result", time, envelope("<R><GetServertimeResult" + flood + ">x</GetServertimeResult></R>"), "1"},

        {"values with > and quotes", time,
         envelope("<R>\n<GetServertimeResult" + attributes(300, "a", "'>\"='") + "/></R>"), "2"},
        {"array item", senders,
         envelope("<R><GetSenderNumbersResult><string>1</string>\n\n<string" + flood +
                  "/></GetSenderNumbersResult></R>"),
         "3"},
        {"UTF-16", time, utf16le(envelope("<R><GetServertimeResult" + flood + "/></R>")), "1"},
        {"entity", time, envelope("<R><GetServertimeResult>&e;</GetServertimeResult></R>", entityProlog), "1"},
        {"declared defaults", time, envelope("<R><GetServertimeResult/></R>", declared), "1"},
    };
    for (const auto& c : cases) {
        ValueStorage result(c.operation.result);
        const std::string message = messageOf([&] { readResponse(c.operation, c.document, result.result()); });
        EXPECT_EQ(message.substr(0, refused.size() + 1), refused + c.line) << c.name << ": " << message.substr(0, 200);
    }

    // libxml2 looks a prefix up through every declaration in scope, for each
    // element: declarations piled up through the nesting count together.
    std::string nested, closing;
    for (int depth = 0; depth < 200; ++depth) {
        nested += "<e" + attributes(2, "xmlns:p" + std::to_string(depth) + "x", "'urn:x'") + ">";
        closing += "</e>";
    }
    const std::string piled[] = {
        envelope("<R><GetServertimeResult" + attributes(300, "xmlns:p", "\"urn:x\"") + "/></R>"),
        envelope("<R><GetServertimeResult>\n" + nested + "<p0x0:a/>" + closing + "</GetServertimeResult></R>"),
    };
    for (const auto& document : piled) {
        const std::string message = messageOf([&] { serverTime(document); });
        EXPECT_EQ(message.substr(0, tooManyNamespaces.size()), tooManyNamespaces) << message.substr(0, 200);
    }
    // Declarations of elements already closed are out of scope.
    std::string siblings;
    for (int i = 0; i < 300; ++i) siblings += "<e xmlns:p=\"urn:x\"><p:a/></e><f xmlns:q=\"u\"/>";
    EXPECT_TRUE(serverTime(envelope("<R><GetServertimeResult>" + siblings + "</GetServertimeResult></R>")) == siblings);

    // The edges: 257 attributes are refused; the envelope's own declaration
    // and 255 on the result make 256 in scope and are read, one more is not.
    const std::string over =
        messageOf([&] { serverTime(envelope("<R><GetServertimeResult" + attributes(257) + "/></R>")); });
    EXPECT_EQ(over.substr(0, refused.size()), refused) << over.substr(0, 200);
    const auto declaring = [](int count) {
        return envelope("<R><GetServertimeResult" + attributes(count, "xmlns:p", "\"urn:x\"") +
                        ">t</GetServertimeResult></R>");
    };
    EXPECT_EQ(serverTime(declaring(255)), "t");
    const std::string overInScope = messageOf([&] { serverTime(declaring(256)); });
    EXPECT_EQ(overInScope.substr(0, tooManyNamespaces.size()), tooManyNamespaces) << overInScope.substr(0, 200);

    // Up to the limit, and anywhere outside a start tag, "=" is no attribute.
    const std::string text(100000, '=');
    EXPECT_EQ(serverTime(envelope("<R><GetServertimeResult" + attributes(256) + "><!-- " + text + " --><![CDATA[" +
                                      text + "]]>" + text + "</GetServertimeResult></R>",
                                  "<?xml version=\"1.0\"?><?pi " + text + "?>")),
              text + text);
}

TEST(HostileDocument, InvalidUtf8GivesTheParseErrorInUtf8) {
    const char* broken[] = {
        "\xc3\x28",          // a lead byte without its continuation
        "\xa0\xa1",          // continuation bytes alone
        "\xed\xa0\x80",      // an encoded surrogate
        "\xf8\x88\x80\x80",  // a five-byte form
        "\xe2\x82",          // cut short before the tag
    };
    for (const char* bytes : broken) {
        // On a line of its own, so that the quoted source line holds the bytes.
        const std::string document =
            envelope(std::string("<R><GetServertimeResult>\nok ") + bytes + "</GetServertimeResult></R>");
        std::string result;
        const std::string message = messageOf(
            [&] { readResponse(contractOperation("GetServertime"), document, ResultRef::to<std::string>(result)); });
        EXPECT_NE(message.find("\r\nLine: 2\r\nok \xEF\xBF\xBD"), std::string::npos) << message;
        EXPECT_TRUE(isUtf8(message)) << message;
        EXPECT_EQ(result, "");
    }
    // A line broken elsewhere still quotes its start in UTF-8.
    const std::string message = messageOf([&] { serverTime(std::string("<a>\xff\xfe\xfd</a>")); });
    EXPECT_TRUE(isUtf8(message)) << message;
}

}  // namespace
}  // namespace tavrik
