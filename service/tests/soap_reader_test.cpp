/*
 * Feeds hand-written SOAP answers to readResponse and compares the stored value, or the exact
 * error text, with what is expected. Most tests follow one path: envelope wraps a body,
 * contractOperation or sample::sampleOperation supplies the operation's description, and read
 * makes storage of its result type, fills it and moves the value out. Failures go through errorOf,
 * which turns an exception into a string, or through a catch of RemoteFault where the fault's
 * other fields matter. An operation can be looked up only after its contract is registered, so the
 * helpers or the tests register first.
 */
#include "soap/reader.h"

#include <gtest/gtest.h>

#include "metadata/value_storage.h"
#include "sample_contract.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/errors.h"
#include "tavrik/nil_mark.h"
#include "tavrik/settings.h"

namespace tavrik {
namespace {

std::string envelope(const std::string& body, const std::string& header = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           header + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

// Registers on each call, so a test can run alone or in any order. Both lookups are dereferenced
// at once: the name must be one the contract registers.
const OperationInfo& contractOperation(const char* name) {
    RegisterTavrikWebservice();
    return *InterfaceRegistry::instance().find("ITavrikWebservice")->operation(name);
}

// An expected failure that does not happen returns the marker text instead of passing silently,
// and the marker can itself be compared to show success. Only exceptions derived from
// std::exception become text.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// The result in storage of the operation's own result type, taken out as Storage.
template <class Storage> Storage read(const OperationInfo& op, const std::string& body) {
    // The storage is built from the type the operation describes and later viewed as Storage, so a
    // caller has to name the C++ type that belongs to op.result.
    ValueStorage result(op.result);
    readResponse(op, body, result.result());
    // Moved because a result such as a unique_ptr cannot be copied and the storage ends with this
    // function.
    return std::move(result.as<Storage>());
}

// GetCredit has a plain integer result, which makes it the shortest way to test how a result
// element is found and how faults are raised.
std::int32_t credit(const std::string& response) {
    return read<std::int32_t>(contractOperation("GetCredit"), envelope(response));
}

// The cases walk down the search order: the operation's result name, then an only child, then a
// child named Result or Return. In the second case Other stands beside the result, so 7 can come
// only from the name match.
TEST(SoapReader, FindsTheResultElement) {
    EXPECT_EQ(credit("<GetCreditResponse xmlns=\"urn:x\"><GetCreditResult>42</GetCreditResult></GetCreditResponse>"),
              42);
    // The result name matches in any case and any namespace.
    EXPECT_EQ(credit("<R><getcreditresult xmlns=\"urn:y\">7</getcreditresult><Other>1</Other></R>"), 7);
    // A single child is the result whatever its name.
    EXPECT_EQ(credit("<R><Whatever>-5</Whatever></R>"), -5);
    // Else one named Result or Return.
    EXPECT_EQ(credit("<R><A>1</A><RETURN>9</RETURN></R>"), 9);
    // The sibling A rules out the only-child step, so 8 shows that the fallback names are matched
    // in lower case too.
    EXPECT_EQ(credit("<R><A>1</A><result>8</result></R>"), 8);
}

TEST(SoapReader, TheResultNameComesFromTheAnnotationOrIsTheRegisteredText) {
    sample::registerSample();
    // No annotation: no result name, so only the fallbacks find the result.
    const auto& unnamed = sample::sampleOperation("Unnamed");
    // UnnamedResult is found here only because it is the sole child. The failing case below adds a
    // sibling to the same element, and the name alone no longer helps.
    EXPECT_EQ(read<std::int32_t>(unnamed, envelope("<R><UnnamedResult>4</UnnamedResult></R>")), 4);
    EXPECT_EQ(read<std::int32_t>(unnamed, envelope("<R><A>1</A><Return>5</Return></R>")), 5);
    EXPECT_NE(errorOf([&] {
                  read<std::int32_t>(unnamed, envelope("<R><A>1</A><UnnamedResult>4</UnnamedResult></R>"));
              }).find("element matching function return not found"),
              std::string::npos);
    // A registered text without brackets is the result name itself.
    const auto& plain = sample::sampleOperation("Plain");
    // The sibling A keeps the only-child step from hiding a failed name match.
    EXPECT_EQ(read<std::int32_t>(plain, envelope("<R><A>1</A><plainanswer>6</plainanswer></R>")), 6);
}

// An object result can be null, so a response without it reads as nullptr. A number or an array
// has no such value, and the reader throws, quoting the response element it searched.
TEST(SoapReader, AMissingResultFailsForScalarsAndArraysButNotForObjects) {
    const std::string noResult = "<R><A>1</A><B>2</B></R>";
    EXPECT_EQ(errorOf([&] { credit(noResult); }),
              "SOAP Response Packet: element matching function return not found, received \"" + noResult + "\"");
    // With no child at all the only-child step has nothing to take, so the empty response fails
    // like the one with two unknown children.
    EXPECT_EQ(errorOf([&] { credit("<R/>"); }),
              "SOAP Response Packet: element matching function return not found, received \"<R/>\"");
    EXPECT_NE(errorOf([] {
                  read<ArrayOfString>(contractOperation("GetSenderNumbers"), envelope("<R/>"));
              }).find("element matching function return not found"),
              std::string::npos);
    EXPECT_EQ(read<std::unique_ptr<Remotable>>(contractOperation("GroupSms"), envelope("<R/>")), nullptr);
    EXPECT_EQ(read<std::unique_ptr<Remotable>>(contractOperation("GetPanelExpireDate"), envelope("<R><A/><B/></R>")),
              nullptr);
}

// Differs from an empty response element: here there is no response element to search, so even a
// number gives its zero value instead of an error.
TEST(SoapReader, AnEmptyBodyOrNoBodyGivesTheZeroValue) {
    EXPECT_EQ(credit(""), 0);
    // The envelope has a Header but no Body, which reads the same as an empty Body. An envelope
    // with no children at all is refused in EnvelopeChecks.
    EXPECT_EQ(read<std::int32_t>(
                  contractOperation("GetCredit"),
                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header/></s:Envelope>"),
              0);
    EXPECT_EQ(read<std::unique_ptr<Remotable>>(contractOperation("GroupSms"), envelope("")), nullptr);
    EXPECT_TRUE(read<ArrayOfString>(contractOperation("GetSenderNumbers"), envelope("")).empty());
}

TEST(SoapReader, EnvelopeChecks) {
    const auto& op = contractOperation("GetCredit");
    // Returns the marker text of errorOf when the envelope is accepted, so accepted and refused
    // envelopes are checked in the same way.
    auto fails = [&](const std::string& body) { return errorOf([&] { read<std::int32_t>(op, body); }); };
    // The root's name is compared with its case, unlike the result name. The message gives both
    // names as namespace, colon, local name.
    EXPECT_EQ(fails("<envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"/>"),
              "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
              "http://schemas.xmlsoap.org/soap/envelope/:envelope found");
    // A root without a namespace leaves nothing before the colon in the found name.
    EXPECT_EQ(fails("<Envelope/>"),
              "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :Envelope found");
    EXPECT_EQ(fails("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"/>"), "Invalid SOAP request");
    // The helper adds no Header of its own, so these two are the only ones and the second makes
    // the answer invalid.
    EXPECT_EQ(fails(envelope("<R>1</R>", "<s:Header/><s:Header/>")), "Invalid SOAP response");
    // A is the only child and its text is a number, so this body reads without error whatever the
    // element's name.
    EXPECT_EQ(fails(envelope("<R><A>1</A></R>")), "(no error)");
    std::string twoBodies = envelope("<R>1</R>");
    // The added Body has no prefix and therefore no namespace, yet the envelope is refused just as
    // one with two s:Body elements is.
    twoBodies.insert(twoBodies.find("</s:Envelope>"), "<Body/>");
    EXPECT_EQ(fails(twoBodies), "Invalid SOAP response");
    // SOAP 1.2 envelopes are read alike; a Header may follow the Body.
    EXPECT_EQ(read<std::int32_t>(op,
                                 "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
                                 "<R><GetCreditResult>3</GetCreditResult></R></e:Body><e:Header/></e:Envelope>"),
              3);
}

// The attribute counts when it has no prefix and its value is 1 or true in any case. A header
// marked so fails the whole answer, even though the body holds a good result.
TEST(SoapReader, MustUnderstandHeadersFailOnlyWhenUnprefixed) {
    const std::string body = "<R><GetCreditResult>1</GetCreditResult></R>";
    const auto& op = contractOperation("GetCredit");
    for (const char* value : {"1", "true", "TRUE"}) {
        // Caught by type here because errorOf would keep only the message, and the fault code must
        // be checked as well.
        try {
            read<std::int32_t>(op, envelope(body, std::string("<s:Header><Session mustUnderstand=\"") + value +
                                                      "\">x</Session></s:Header>"));
            FAIL() << value;
        } catch (const RemoteFault& f) {
            EXPECT_STREQ(f.what(), "Soap header Session with attribute 'mustUnderstand' set to true was not handled");
            EXPECT_EQ(f.faultCode(), "MustUnderstand");
        }
    }
    // Session carries the attribute with a prefix and Other carries it with the value 0; neither
    // stops the result from being read.
    EXPECT_EQ(read<std::int32_t>(op, envelope(body,
                                              "<s:Header><Session s:mustUnderstand=\"1\"/>"
                                              "<Other mustUnderstand=\"0\"/></s:Header>")),
              1);
}

TEST(SoapReader, FaultsGiveTheirMessageCodeActorAndDetail) {
    struct Case {
        std::string fault, message, code, actor, detail;
    };
    // The message is the first of three texts that is not empty: the faultstring, the detail's
    // markup, the markup of the whole Fault. The second row has no faultstring and so reports its
    // detail; the third has an empty one and no detail, so the Fault itself is quoted. FaultCode
    // in the second row shows that the names match in another case.
    const Case cases[] = {
        {"<s:Fault><faultcode>s:Client</faultcode><faultstring>Wrong login</faultstring>"
         "<faultactor>gate</faultactor><detail><Why>x</Why></detail></s:Fault>",
         "Wrong login", "s:Client", "gate", "<detail><Why>x</Why></detail>"},
        {"<s:Fault><FaultCode>c</FaultCode><detail><Why>x</Why></detail></s:Fault>", "<detail><Why>x</Why></detail>",
         "c", "", "<detail><Why>x</Why></detail>"},
        {"<s:Fault><faultstring/></s:Fault>", "<s:Fault><faultstring/></s:Fault>", "", "", ""},
    };
    for (const auto& c : cases) {
        try {
            // The call asks for a number, but a Fault in the Body is raised before any result is
            // looked for, so no zero or missing-result error appears.
            credit(c.fault);
            FAIL() << c.fault;
        } catch (const RemoteFault& f) {
            EXPECT_EQ(f.what(), c.message);
            EXPECT_EQ(f.faultCode(), c.code);
            EXPECT_EQ(f.faultActor(), c.actor);
            EXPECT_EQ(f.faultDetail(), c.detail);
        }
    }
}

TEST(SoapReader, ParseErrorsNameReasonLineAndSource) {
    const std::string message = errorOf([] { credit("<R><GetCreditResult>1</GetCreditResult></X>"); });
    // The excerpt starts at the beginning of the faulty line. The XML declaration takes 38
    // characters and the two that follow fill the 40 of an excerpt. The parser's own reason stands
    // before this part and is not compared.
    EXPECT_NE(message.find("\r\nLine: 1\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?><s"), std::string::npos)
        << message;
    const std::string onLine3 = errorOf([] {
        read<std::int32_t>(
            contractOperation("GetCredit"),
            "<a>\n<b/>\n  <c>\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8"
            "\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa"
            "\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa"
            "\xd8\xaa\xd8\xaa\xd8\xaa\xd8\xaa</d>\n</a>");
    });
    // 40 characters of the line: two blanks, "<c>", then 35 Persian letters.
    std::string expectedLine = "  <c>";
    // Each letter is two bytes in UTF-8, so the 40 characters are 5 + 70 = 75 bytes. An excerpt
    // cut at 40 bytes would stop after 17 letters and split the next one.
    for (int i = 0; i < 35; ++i) expectedLine += "\xd8\xaa";
    EXPECT_NE(onLine3.find("\r\nLine: 3\r\n" + expectedLine), std::string::npos) << onLine3;
    // The excerpt is the end of the message: the rest of the line must not follow it.
    EXPECT_EQ(onLine3.substr(onLine3.size() - expectedLine.size()), expectedLine);
    // An empty document has no line to quote but still fails in the parser, with a line given.
    EXPECT_NE(errorOf([] { read<std::int32_t>(contractOperation("GetCredit"), ""); }).find("\r\nLine: "),
              std::string::npos);
}

TEST(SoapReader, IntegerAndBooleanResults) {
    struct Case {
        const char* text;
        std::int32_t value;
        const char* error;
    };
    // Blanks around a result's number are dropped before it is converted, and the error quotes
    // what is left: the text with 4 and 2 loses its outer blanks but keeps the inner one.
    // 2147483648 is one above the 32-bit maximum and is refused, not wrapped. An empty text is an
    // error too.
    const Case ints[] = {
        {" 42 ", 42, nullptr},
        {"+7", 7, nullptr},
        {"-2147483648", INT32_MIN, nullptr},
        {"2147483648", 0, "'2147483648' is not a valid integer value"},
        {"", 0, "'' is not a valid integer value"},
        {" 4 2 ", 0, "'4 2' is not a valid integer value"},
        {"0x10", 0, "'0x10' is not a valid integer value"},
    };
    for (const auto& c : ints) {
        const std::string response = std::string("<R><GetCreditResult>") + c.text + "</GetCreditResult></R>";
        if (c.error)
            EXPECT_EQ(errorOf([&] { credit(response); }), c.error) << c.text;
        else
            EXPECT_EQ(credit(response), c.value) << c.text;
    }
    // The nil mark gives 0 where an empty element would fail. The prefix is x here, not i, since
    // the namespace behind it is what identifies the mark.
    EXPECT_EQ(credit("<R><GetCreditResult xmlns:x=\"http://www.w3.org/2001/XMLSchema-instance\" x:nil=\"true\"/></R>"),
              0);

    const auto& reset = contractOperation("ResetReceiveSmsVisitedStatus");
    // A boolean result is trimmed like an integer one, but an empty text means false instead of an
    // error.
    auto boolean = [&](const std::string& text) {
        return read<bool>(reset, envelope("<R><ResetReceiveSmsVisitedStatusResult>" + text +
                                          "</ResetReceiveSmsVisitedStatusResult></R>"));
    };
    EXPECT_TRUE(boolean("TRUE"));
    EXPECT_TRUE(boolean(" 1 "));
    EXPECT_FALSE(boolean("0"));
    EXPECT_FALSE(boolean(""));
    EXPECT_EQ(errorOf([&] { boolean("yes"); }), "Invalid property element: yes");
}

TEST(SoapReader, StringResultIsTakenExactly) {
    const auto& op = contractOperation("GetServertime");
    // Entities are decoded, but unlike numbers the text keeps its outer blanks.
    EXPECT_EQ(
        read<std::string>(op, envelope("<R><GetServertimeResult> 12:00 &amp; \xd8\xaa </GetServertimeResult></R>")),
        " 12:00 & \xd8\xaa ");
    // Child elements of a string result are not dropped or reduced to their text: their markup
    // becomes part of the string.
    EXPECT_EQ(read<std::string>(op, envelope("<R><GetServertimeResult><b>x</b>y</GetServertimeResult></R>")),
              "<b>x</b>y");
}

// Wraps the given members in the result of Echo, whose result type is Sample; the cast below
// relies on that.
sample::Sample readSample(const std::string& members) {
    sample::registerSample();
    auto record = read<std::unique_ptr<Remotable>>(sample::sampleOperation("Echo"),
                                                   envelope("<R><EchoResult>" + members + "</EchoResult></R>"));
    // A null record is turned into an error, so a failed read shows its cause instead of a null
    // dereference in the next line.
    if (!record) throw std::runtime_error("no record");
    return std::move(*static_cast<sample::Sample*>(record.get()));
}

TEST(SoapReader, RecordMembersAreFoundByNameInAnyOrderAndNamespace) {
    // Extra belongs to no member and is skipped. Name occurs twice and the first one wins, with
    // its blanks kept. The order differs from the one in which the writer puts these members out.
    const auto s = readSample(
        "<Extra/><Flag>TRUE</Flag><Name xmlns=\"urn:z\"> a </Name><Count> 42</Count>"
        "<Name>second</Name><Child><Label>l</Label></Child>");
    EXPECT_EQ(s.Count(), 42);
    EXPECT_TRUE(s.Flag());
    EXPECT_EQ(s.Name(), " a ");
    EXPECT_TRUE(s.Name_Specified());
    ASSERT_NE(s.Child(), nullptr);
    EXPECT_EQ(s.Child()->Label(), "l");
    EXPECT_EQ(s.When(), nullptr);
    EXPECT_FALSE(s.Ids_Specified());

    // Member names are matched with their case, unlike the result element's name: name is ignored
    // without an error and leaves the member unspecified.
    const auto lower = readSample("<name>x</name>");
    EXPECT_FALSE(lower.Name_Specified());
    EXPECT_EQ(lower.Name(), "");
    // An empty element still counts as present, so the flag tells it apart from a member left out,
    // though both hold an empty string.
    const auto empty = readSample("<Name/>");
    EXPECT_TRUE(empty.Name_Specified());
}

TEST(SoapReader, MemberValueRules) {
    struct Case {
        std::string members;
        std::string error;  // empty: reads without error
    };
    // Members are read more strictly than results. Spaces may stand before a number but not after
    // it, and booleans and enumeration names allow none, so errors quote the text untrimmed.
    // Entries of an array do allow a blank after the number: 1 passes in the Ids row and the error
    // comes from z.
    const Case cases[] = {
        {"<Count>42 </Count>", "'42 ' is not a valid integer value"},
        {"<Count></Count>", "'' is not a valid integer value"},
        {"<Big>9223372036854775808</Big>", "'9223372036854775808' is not a valid integer value"},
        {"<Big>-9223372036854775809</Big>", "'-9223372036854775809' is not a valid integer value"},
        {"<Flag>yes</Flag>", "Invalid property element: yes"},
        {"<Flag> true</Flag>", "Invalid property element:  true"},
        {"<Shade>Purple</Shade>", "Invalid property element: Purple"},
        {"<Shade> Blue</Shade>", "Invalid property element:  Blue"},
        {"<Ids><id>1 </id><x>z</x></Ids>", "'z' is not a valid integer value"},
        // Only spaces may stand before a member's number: no tab, no line break.
        {"<Count>\t42</Count>", "'\t42' is not a valid integer value"},
        {"<Count>\n42</Count>", "'\n42' is not a valid integer value"},
        {"<Count> \t42</Count>", "' \t42' is not a valid integer value"},
        {"<Big>\t9</Big>", "'\t9' is not a valid integer value"},
        // xsi:NULL is no nil mark for a boolean, whose text is then read.
        {"<Flag i:NULL=\"true\">yes</Flag>", "Invalid property element: yes"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { readSample(c.members); }), c.error) << c.members;

    // Enumeration names match in any case and an empty boolean is false. Ids carries a nil mark
    // and two entries, and the entries are still read, blanks on both sides included.
    const auto s = readSample(
        "<Big> -9223372036854775808</Big><Shade>bLUE</Shade><Flag/>"
        "<Ids i:nil=\"true\"><id> 9223372036854775807 </id><other>4294967296</other></Ids>");
    EXPECT_EQ(s.Big(), INT64_MIN);
    EXPECT_EQ(s.Shade(), sample::Color::Blue);
    EXPECT_FALSE(s.Flag());
    EXPECT_TRUE(s.Ids_Specified());
    EXPECT_EQ(s.Ids(), (std::vector<std::int64_t>{INT64_MAX, 4294967296}));

    // The x in these members would be an invalid number, enumeration name or boolean, so the
    // absence of an error shows that the mark is looked at before the text. Both nil and NULL
    // occur, with 1 and with true in two spellings.
    const auto nil = readSample(
        "<Count i:nil=\"1\">x</Count><Big i:NULL=\"true\">x</Big><Shade i:nil=\"TRUE\">x</Shade>"
        "<Name i:NULL=\"1\">x</Name><Flag i:nil=\"true\">x</Flag><Child i:nil=\"true\"/>"
        "<When i:nil=\"true\"/><Ids/>");
    EXPECT_EQ(nil.Count(), 0);
    EXPECT_EQ(nil.Big(), 0);
    EXPECT_EQ(nil.Shade(), sample::Color::Red);
    EXPECT_EQ(nil.Name(), "");
    // A nil string counts as specified, just as an empty one does; only leaving the element out
    // clears the flag.
    EXPECT_TRUE(nil.Name_Specified());
    EXPECT_EQ(nil.Child(), nullptr);
    EXPECT_EQ(nil.When(), nullptr);
    EXPECT_TRUE(nil.Ids_Specified());
    EXPECT_TRUE(nil.Ids().empty());

    // The same mark gives different outcomes: Count and Shade take their zero values and ignore x,
    // while Flag ignores the mark and reads its text as true.
    const auto nullMark =
        readSample("<Count i:NULL=\"true\">x</Count><Shade i:NULL=\"1\">x</Shade><Flag i:NULL=\"true\">true</Flag>");
    EXPECT_EQ(nullMark.Count(), 0);
    EXPECT_EQ(nullMark.Shade(), sample::Color::Red);
    EXPECT_TRUE(nullMark.Flag());
    EXPECT_EQ(readSample("<Count>   -42</Count>").Count(), -42);
}

// The nil mark of every kind of member is kept beside the value, on both
// trees (a DTD sends the answer to libxml2's); an empty member, one left out
// and a mark of false are no nil members.
TEST(SoapReader, NilMembersAreMarkedApartFromEmptyAndAbsentOnes) {
    sample::registerSample();
    const std::string marked =
        "<Count i:nil=\"1\">x</Count><Flag i:nil=\"true\"/><Name i:NULL=\"true\">x</Name><Big i:nil=\"true\"/>"
        "<Shade i:nil=\"TRUE\"/><Child i:nil=\"true\"/><When i:nil=\"true\"/><Ids i:nil=\"true\"/>";
    const std::string unmarked = "<Count i:nil=\"false\">4</Count><Name/><Ids/><Child><Label/></Child>";
    // Away appears in neither body, so it stands for a member left out.
    const char* const members[] = {"Count", "Flag", "Name", "Big", "Shade", "Child", "When", "Ids", "Away"};
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "libxml2's tree" : "the plain reader");
        // The loop goes over pointers because the expectation depends on which body is read: a
        // mark is expected for members of the first body, except Away, and for none of the second.
        for (const std::string* body : {&marked, &unmarked}) {
            std::string document = envelope("<R><EchoResult>" + *body + "</EchoResult></R>");
            // A DOCTYPE must stand after the XML declaration and before the root element, hence
            // the search for the envelope's opening tag.
            if (tree) document.insert(document.find("<s:Envelope"), "<!DOCTYPE s:Envelope>");
            const auto record = read<std::unique_ptr<Remotable>>(sample::sampleOperation("Echo"), document);
            ASSERT_NE(record, nullptr);
            for (const char* member : members)
                EXPECT_EQ(markedNil(*record, member), body == &marked && std::string(member) != "Away") << member;
        }
    }
    // An unknown member is an error, not a plain false, so a misspelt name cannot pass for a
    // member without a mark.
    EXPECT_EQ(errorOf([] { markedNil(sample::Sample(), "Nothing"); }), "Record type Sample has no member Nothing");
}

// The text is not normalized: all seven fraction digits and the offset come back as sent.
TEST(SoapReader, DateTimeMembersKeepTheirText) {
    const auto s = readSample("<When>2024-05-01T10:00:00.1234567+03:30</When>");
    ASSERT_NE(s.When(), nullptr);
    EXPECT_EQ(s.When()->text(), "2024-05-01T10:00:00.1234567+03:30");
    // An empty element gives an object with empty text; null is kept for a member that is absent
    // or nil.
    const auto empty = readSample("<When/>");
    ASSERT_NE(empty.When(), nullptr);
    EXPECT_EQ(empty.When()->text(), "");
}

TEST(SoapReader, ArraysTakeEveryChildElementWhateverItsName) {
    const auto& senders = contractOperation("GetSenderNumbers");
    // White space and comments between the entries are skipped, and the XML parser turns CR LF
    // inside an entry into LF. A string entry marked nil keeps its place and its text t.
    EXPECT_EQ(read<ArrayOfString>(senders, envelope("<R><GetSenderNumbersResult>\n  <string>100</string>\n"
                                                    "  <x:other xmlns:x=\"urn:x\"> 200\r\n</x:other><!-- c --><string/>"
                                                    "<string i:nil=\"true\">t</string></GetSenderNumbersResult></R>")),
              (ArrayOfString{"100", " 200\n", "", "t"}));
    EXPECT_TRUE(read<ArrayOfString>(senders, envelope("<R><GetSenderNumbersResult i:nil=\"true\"/></R>")).empty());

    // Enumeration entries of a result array are trimmed and matched in any case, and an empty or
    // blank entry becomes NotFound. A name outside the enumeration still fails, as the next check
    // shows.
    const auto& delivery = contractOperation("GetSmsDelivery");
    EXPECT_EQ(
        read<ArrayOfSmsStatus>(delivery, envelope("<R><GetSmsDeliveryResult><SmsStatus> InQueue </SmsStatus>"
                                                  "<SmsStatus>sent</SmsStatus><SmsStatus/><SmsStatus>  </SmsStatus>"
                                                  "</GetSmsDeliveryResult></R>")),
        (ArrayOfSmsStatus{SmsStatus::InQueue, SmsStatus::Sent, SmsStatus::NotFound, SmsStatus::NotFound}));
    EXPECT_EQ(errorOf([&] {
                  read<ArrayOfSmsStatus>(delivery, envelope("<R><GetSmsDeliveryResult><SmsStatus>NotDeliveredDelay"
                                                            "</SmsStatus></GetSmsDeliveryResult></R>"));
              }),
              "Invalid property element: NotDeliveredDelay");
}

// An array result is read while the document streams past; whatever stands
// before or after it, and whatever goes wrong, the outcome is the one the
// whole document gives.
TEST(SoapReader, ArrayResultsGiveTheWholeDocumentsOutcome) {
    const std::string soap = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string result =
        "<R><GetSenderNumbersResult><string>a</string><string>b</string></GetSenderNumbersResult></R>";
    // Unlike envelope, this leaves everything inside the root to the caller, so a Header or broken
    // markup can follow the Body.
    const auto document = [&](const std::string& inside) {
        return "<s:Envelope xmlns:s=\"" + soap + "\">" + inside + "</s:Envelope>";
    };
    const std::string mustUnderstand = "<s:Header><Session mustUnderstand=\"1\"/></s:Header>";
    const std::string headerFault = "Soap header Session with attribute 'mustUnderstand' set to true was not handled";
    // Entries read before a problem shows up must not decide the outcome. A header after the Body
    // or a second Body still fails the answer, and broken markup after a bad value is reported in
    // place of that value.
    const struct {
        const char* name;
        std::string body;
        std::string outcome;  // the entries joined by '|', or the error's message
    } cases[] = {
        {"plain", document("<s:Body>" + result + "</s:Body>"), "a|b"},
        {"SOAP 1.2",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>" + result + "</e:Body></e:Envelope>",
         "a|b"},
        {"harmless header", document("<s:Header><Session>1</Session></s:Header><s:Body>" + result + "</s:Body>"),
         "a|b"},
        {"header first", document(mustUnderstand + "<s:Body>" + result + "</s:Body>"), headerFault},
        {"header last", document("<s:Body>" + result + "</s:Body>" + mustUnderstand), headerFault},
        {"two headers", document("<s:Header/><s:Body>" + result + "</s:Body><s:Header/>"), "Invalid SOAP response"},
        {"two bodies", document("<s:Body>" + result + "</s:Body><s:Body/>"), "Invalid SOAP response"},
        {"result second",
         document("<s:Body><R><Other/><GetSenderNumbersResult><string>c</string>"
                  "</GetSenderNumbersResult></R></s:Body>"),
         "c"},
        {"empty result", document("<s:Body><R><GetSenderNumbersResult/></R></s:Body>"), ""},
        {"fault", document("<s:Body><s:Fault><faultstring>Denied</faultstring></s:Fault></s:Body>"), "Denied"},
        {"broken after", document("<s:Body>" + result + "</s:Body><x>"), "Line: 1"},
        {"bad value, broken after",
         document("<s:Body><R><GetReceiveSmsResult><GetReceiveSmsModel><Id>x</Id></GetReceiveSmsModel>"
                  "</GetReceiveSmsResult></R></s:Body><x>"),
         "Line: 1"},
        {"bad value",
         document("<s:Body><R><GetReceiveSmsResult><GetReceiveSmsModel><Id>7</Id></GetReceiveSmsModel>"
                  "<GetReceiveSmsModel><Id>x</Id></GetReceiveSmsModel></GetReceiveSmsResult></R></s:Body>"),
         "'x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        std::string outcome;
        // The body's own text selects the operation, so the rows for the record array need no
        // extra field.
        if (c.body.find("GetReceiveSmsResult") != std::string::npos) {
            ArrayOfGetReceiveSmsModel messages;
            outcome = errorOf([&] {
                readResponse(contractOperation("GetReceiveSms"), c.body,
                             ResultRef::to<ArrayOfGetReceiveSmsModel>(messages));
            });
        } else {
            ArrayOfString numbers;
            // The result goes straight into the local array through ResultRef, without the storage
            // that read would make, and errorOf covers the whole call.
            outcome = errorOf([&] {
                readResponse(contractOperation("GetSenderNumbers"), c.body, ResultRef::to<ArrayOfString>(numbers));
            });
            if (outcome == "(no error)") {
                outcome.clear();
                for (const auto& n : numbers) outcome += (outcome.empty() ? "" : "|") + n;
            }
        }
        // This search also succeeds for an empty expected text, so the row with the empty result
        // is really tested by the exact comparison below.
        EXPECT_NE(outcome.find(c.outcome), std::string::npos) << c.name << ": " << outcome;
        // Parse errors hold a reason that the table does not spell out, so those rows are only
        // searched for the line; the others must match in full.
        if (c.outcome.find("Line") == std::string::npos) {
            EXPECT_EQ(outcome, c.outcome) << c.name;
        }
    }
}

TEST(SoapReader, RecordArraysKeepPositionsOfNilItems) {
    const auto& op = contractOperation("GetReceiveSms");
    // The first item and its members use a prefixed namespace and the others none, and both are
    // read. A nil item stays in the array as a null pointer, so the third item keeps index 2.
    const auto messages = read<ArrayOfGetReceiveSmsModel>(
        op, envelope("<R><GetReceiveSmsResult><a:GetReceiveSmsModel xmlns:a=\"urn:a\"><a:Message>one</a:Message>"
                     "<a:SenderNumber>989120000000</a:SenderNumber><a:Id>5</a:Id><a:ReceiveDate>2024-05-01T10:00:00"
                     "</a:ReceiveDate><a:IsRelayed>true</a:IsRelayed></a:GetReceiveSmsModel>"
                     "<GetReceiveSmsModel i:nil=\"true\"/><GetReceiveSmsModel><Id>7</Id></GetReceiveSmsModel>"
                     "</GetReceiveSmsResult></R>"));
    // An assertion, because the lines below index the array and would read past its end if an item
    // were dropped.
    ASSERT_EQ(messages.size(), 3u);
    ASSERT_NE(messages[0], nullptr);
    EXPECT_EQ(messages[0]->Message_(), "one");
    // The number does not fit in 32 bits, so a narrower read would show here.
    EXPECT_EQ(messages[0]->SenderNumber(), 989120000000);
    EXPECT_EQ(messages[0]->Id(), 5);
    ASSERT_NE(messages[0]->ReceiveDate(), nullptr);
    EXPECT_EQ(messages[0]->ReceiveDate()->text(), "2024-05-01T10:00:00");
    EXPECT_TRUE(messages[0]->IsRelayed());
    EXPECT_EQ(messages[1], nullptr);
    ASSERT_NE(messages[2], nullptr);
    EXPECT_EQ(messages[2]->Id(), 7);
    EXPECT_FALSE(messages[2]->Message__Specified());
    EXPECT_EQ(messages[2]->ReceiveDate(), nullptr);
}

TEST(SoapReader, SendResultAndItsEnumerationMember) {
    const auto& op = contractOperation("GroupSms");
    // Takes the record over from the general pointer: release gives up ownership and the new
    // pointer takes it. The cast holds only for operations whose result is a ReturnSmsResult, and
    // a nil result would come back as null.
    auto result = [&](const std::string& members) {
        auto r =
            read<std::unique_ptr<Remotable>>(op, envelope("<R><GroupSmsResult>" + members + "</GroupSmsResult></R>"));
        return std::unique_ptr<ReturnSmsResult>(static_cast<ReturnSmsResult*>(r.release()));
    };
    const auto sent = result("<Status>successful</Status><TavIds><long>4294967296</long><long>-1</long></TavIds>");
    EXPECT_EQ(sent->Status(), SmsReturn::Successful);
    EXPECT_EQ(sent->TavIds(), (ArrayOfLong{4294967296, -1}));
    // No Status element is sent, so the member keeps its default, Successful. Callers cannot tell
    // that from a Status that was sent by the value alone.
    EXPECT_EQ(result("<Id>x</Id>")->Status(), SmsReturn::Successful);
    EXPECT_EQ(result("<Status>RECEPTIONNUMBERISINCORRECT</Status>")->Status(), SmsReturn::ReceptionNumberIsIncorrect);
    // The beginning of a valid name is not enough; the whole name must match.
    EXPECT_EQ(errorOf([&] { result("<Status>Success</Status>"); }), "Invalid property element: Success");
    EXPECT_EQ(read<std::unique_ptr<Remotable>>(op, envelope("<R><GroupSmsResult i:nil=\"true\"/></R>")), nullptr);

    const auto& byClient = contractOperation("GetSmsDeliveryWithClientId");
    // Here SmsStatus is a member of a record, so the blanks make it invalid, while the same text
    // is accepted as an entry of the GetSmsDelivery array.
    EXPECT_EQ(errorOf([&] {
                  read<std::unique_ptr<Remotable>>(
                      byClient, envelope("<R><GetSmsDeliveryWithClientIdResult><SmsStatus> InQueue </SmsStatus>"
                                         "</GetSmsDeliveryWithClientIdResult></R>"));
              }),
              "Invalid property element:  InQueue ");
}

}  // namespace
}  // namespace tavrik
