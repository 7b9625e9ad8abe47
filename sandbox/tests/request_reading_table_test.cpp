// The endpoint's whole reply to a wide set of requests, well-formed and
// broken: the status, the answer's bytes, the outcome, the account and the
// fields the exchange list shows. The expected values were recorded from
// the reader built on libxml2's tree and are kept as written, so that any
// other way of reading a request must give them all unchanged.
#include "manual_clock.h"
#include "soap/endpoint.h"
#include "soap_envelopes.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// What the endpoint must give back for one request. It is an aggregate filled by position, and
// four of its five members are texts, so swapping two values in a row still compiles and shows
// only as a failing case. Keep the member order when adding to it, because creditOk, wrongLogin,
// refused and the rows of the table all depend on it.
struct Expected {
    // The table knows two values: 200 for a call that was carried out and 500 for a SOAP fault. A
    // send that the service turns down is still 200, as in group_send_nil_model, where the refusal
    // is a Status inside the answer. The default 0 matches neither, so a row that leaves it out
    // fails.
    int status = 0;
    // It takes one of three forms: "ok" for a plain query, the Status word such as Successful for
    // a send, or "fault: " followed by the fault's text. That text is unescaped here, while body
    // holds the escaped form.
    std::string outcome;
    // The user name as the request gave it, not one whose login succeeded: wrong_password still
    // expects alice, and blank_username_is_kept_as_sent keeps the blanks around the name. It is
    // empty when the request was refused before its values were read, or when no Username was
    // found in a security element.
    const char* account = "";
    // Each field as path=value, one a line.
    std::string fields;
    // Compared byte for byte, so the XML declaration, the line ends, the prefix and the order of
    // elements all count, not only the meaning of the document.
    std::string body;
};

// The answer's bytes around what its Body holds.
std::string answer(const std::string& body) {
    // The body goes in as it is, with no escaping, so callers must pass finished markup. There is
    // a line end after the declaration and another after the closing Envelope tag, and none in
    // between; a missing one fails every row.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
           body + "</s:Body></s:Envelope>\n";
}

// faultstring: as written in the answer, escaped.
std::string fault(const std::string& code, const std::string& faultstring) {
    // The code is given without its prefix, which is added here: fault("Client", "x") yields the
    // faultcode s:Client. The prefix must stay the one that answer() binds to the SOAP namespace.
    return answer("<s:Fault><faultcode>s:" + code + "</faultcode><faultstring xml:lang=\"en\">" + faultstring +
                  "</faultstring></s:Fault>");
}

// The 100 is the credit that the test gives to its one account, so the two must change together.
// This constant must stand above creditOk, which copies it, because constants at file scope are
// initialised from top to bottom.
const std::string creditAnswer = answer(
    "<GetCreditResponse xmlns=\"http://tempuri.org/\"><GetCreditResult>100</GetCreditResult></GetCreditResponse>");
// The fields in the order in which the request holds them, user name first. The password is listed
// as three stars whatever was sent, even when it was empty, so this text also serves the rows with
// a wrong password.
const std::string aliceLogin = "security/Username=alice\nsecurity/Password=***\n";
// The reply shared by the rows that say the same thing in another way: other prefixes, references,
// CDATA, comments, another encoding. A row that sends the password first or adds an element cannot
// use it, since the list of fields then differs even though the answer is the same.
const Expected creditOk{200, "ok", "alice", aliceLogin, creditAnswer};

// The reply to a login that fails for whatever reason: an unknown name, a wrong password, a nil
// mark or no security element at all. The message is the same for all of these; only the account
// and the fields show what was sent, so the caller passes both.
Expected wrongLogin(const char* account, const std::string& fields) {
    // The message holds no character that XML escapes, so the same words serve for the outcome and
    // for the body. If it ever gained a '<' or an '&', the two would have to be written apart.
    return {500, "fault: The user name or password is incorrect.", account, fields,
            fault("Client", "The user name or password is incorrect.")};
}

// A fault before any value was read; escaped: the faultstring as the
// answer writes it, when it differs.
Expected refused(const char* code, const char* faultstring, const char* escaped = nullptr) {
    // The account and the fields stay empty. The outcome takes the plain text and the body the
    // escaped one: a '<' in the outcome is '&lt;' in the body, while apostrophes stay as they are
    // in both. With a null escaped the two are the same text, which holds only for messages
    // without such characters.
    return {500, std::string("fault: ") + faultstring, "", "", fault(code, escaped ? escaped : faultstring)};
}

// One row of the table: what is sent and what must come back. It is also filled by position. The
// action stands last so that a row can leave it out, which then means a request with no SOAPAction
// header.
struct Case {
    // It becomes part of the test's name, so it must differ from the name of every other row and
    // hold nothing but letters, digits and underscores; GoogleTest stops the run at a duplicate or
    // any other character.
    const char* name;
    // The raw bytes of the request, which need not be UTF-8 and may hold zero bytes, as in
    // utf16_with_its_mark; a plain C string would end at the first of them. Line breaks matter
    // too: a parser fault names the line, so mismatched_end_tag_on_line_three has two breaks
    // before its wrong tag.
    std::string request;
    // It also settles which fault wins when a request has more than one.
    // must_understand_by_reference has an empty Body as well, yet the header entry is what gets
    // reported; document_type_then_not_well_formed reports the mismatched tag and not the document
    // type.
    Expected expected;
    // No value and an empty text are two different inputs, and both are accepted: see
    // credit_without_action and credit_empty_action. Quotes around the action are optional:
    // action_unknown sends them and the fault repeats the action without them, while
    // action_without_quotes succeeds.
    std::optional<std::string> action;  // the SOAPAction header
};

// The namespace of SOAP 1.1, which the requests written by hand bind to prefixes of their own
// choice. It is initialised after creditAnswer, which already needed answer(); that is why
// answer() has to spell the namespace out and cannot use this constant.
const std::string soapNs = "http://schemas.xmlsoap.org/soap/envelope/";
// The right login for the test's account, ready to be placed inside an operation element. The rows
// that expect creditOk depend on it matching what testAccount sets up, and on the user name coming
// before the password.
const std::string login = security("alice", "s3cret-pass");

// An envelope written by hand around the Body's content, with e: for SOAP
// and xsi: declared.
std::string envelope(const std::string& body, const std::string& header = "") {
    return "<e:Envelope xmlns:e=\"" + soapNs + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + header +
           "<e:Body>" + body + "</e:Body></e:Envelope>";
}

// A GetCredit call around any children, for the rows that vary only the login. The children are
// not escaped, so the rows for broken XML can pass a bare '&' or '<' through here.
std::string credit(const std::string& children) {
    // The namespace is declared as the default one, so children without a prefix are in it too. A
    // row undoes this on the child itself: with xmlns="" the security element is in no namespace,
    // and the fault says so.
    return envelope("<GetCredit xmlns=\"" + testNs + "\">" + children + "</GetCredit>");
}

// The recipients for a long send, each in an element of its own and each different. A count of 0
// gives an empty text. group_send_of_many asks for 60 and lists all 60 numbers and 60 identifiers,
// 142337255 to 142337314, so its expected value must be changed along with the count.
std::string manyNumbers(int count) {
    std::string numbers;
    // Adding i to 1000000 keeps the last part at seven digits, so every number has eleven: i = 0
    // gives 09121000000 and i = 59 gives 09121000059. With i alone the numbers would grow in
    // length from 9 to 10.
    for (int i = 0; i < count; ++i) numbers += "<string>0912" + std::to_string(1000000 + i) + "</string>";
    return numbers;
}

// An empty security element with the given number of attributes, used on both sides of the limit:
// 257 are refused before any value is read, while 256 are let through and fail only as a login,
// since the element holds no user name.
std::string floodedElement(int attributes) {
    std::string element = "<security";
    // The index makes each name different: a0, a1 and so on. With one name repeated, the parser
    // would stop at the second attribute as redefined, and the limit on their number would not be
    // what the row tests.
    for (int i = 0; i < attributes; ++i) element += " a" + std::to_string(i) + "=\"x\"";
    return element + "/>";
}

// Puts the fields of a reply into the form that Expected::fields is written in. The rows show what
// is listed: elements without child elements, in document order, with repeats kept. Text beside
// child elements is not listed, so mixed_content_is_read_whole shows Username/b and Username/c/d
// but no Username, although the account is read as alice. A declared prefix is dropped from the
// path, and an undeclared one stays, as in p:security.
std::string fieldsText(const SoapReply& reply) {
    std::string text;
    // Each field ends with a line break, the last one too, so an empty list gives "" while one
    // empty field gives "security=" and a break. Nothing is escaped: a value with line breaks of
    // its own runs over several lines, as in carriage_returns_are_read_as_line_ends, where a, b
    // and c each end a line.
    for (const auto& [path, value] : reply.fields) text += path + "=" + value + "\n";
    return text;
}

// The rows, in groups by what they vary: the form of the call, its texts, nil marks, sends, the
// login, the envelope, header entries, the action and broken documents. Many come in pairs that
// mark a border, so keep both: nil "true" counts but " true" does not, and mustUnderstand "1"
// counts but " 1" does not.
const std::vector<Case>& cases() {
    // Filled at the first call and kept until the program ends. In byte texts some literals are
    // split, as in "al\xef" "ce": a hex escape takes every hex digit that follows, so joined up
    // the c and the e would become part of the number. cut_short and document_type cut the text of
    // clientEnvelope at fixed offsets, so a change to its opening bytes can alter what these two
    // rows send.
    static const std::vector<Case> table{
        // Well-formed calls as clients write them.
        {"credit_as_the_client_writes_it", clientEnvelope("GetCredit", login), creditOk, actionOf("GetCredit")},
        {"credit_without_action", clientEnvelope("GetCredit", login), creditOk},
        {"credit_empty_action", clientEnvelope("GetCredit", login), creditOk, std::string()},
        {"credit_other_prefixes",
         "<x:Envelope xmlns:x=\"" + soapNs + "\"><x:Header/><x:Body><t:GetCredit xmlns:t=\"" + testNs +
             "\"><t:security><t:Password>s3cret-pass</t:Password><t:Username>alice</t:Username></t:security>"
             "</t:GetCredit></x:Body></x:Envelope>",
         {200, "ok", "alice", "security/Password=***\nsecurity/Username=alice\n", creditAnswer}},
        {"envelope_in_default_namespace",
         "<Envelope xmlns=\"" + soapNs + "\"><Body><GetCredit xmlns=\"" + testNs + "\">" + login +
             "</GetCredit></Body></Envelope>",
         creditOk},
        {"service_namespace_declared_on_the_envelope",
         "<e:Envelope xmlns:e=\"" + soapNs + "\" xmlns:t=\"" + testNs + "\"><e:Body><t:GetCredit>" +
             "<t:security><t:Username>alice</t:Username><t:Password>s3cret-pass</t:Password></t:security>"
             "</t:GetCredit></e:Body></e:Envelope>",
         creditOk},
        {"blanks_comments_and_instructions_between_elements",
         "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<!-- before -->\n<?pi before?>\n"
         "<e:Envelope xmlns:e=\"" +
             soapNs + "\">\n  <!-- c -->\n  <e:Body>\n  <?pi x?>\n  <GetCredit xmlns=\"" + testNs +
             "\">\n    <security>\n      <Username>alice</Username>\n      <Password>s3cret-pass</Password>\n"
             "    </security>\n  </GetCredit>\n</e:Body>\n</e:Envelope>\n<!-- after -->\n",
         creditOk},
        {"byte_order_mark", "\xef\xbb\xbf" + clientEnvelope("GetCredit", login), creditOk},
        {"latin1_declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
             credit("<security><Username>al\xef"
                    "ce</Username><Password>s3cret-pass</Password></security>"),
         {500, "fault: The user name or password is incorrect.",
          "al\xc3\xaf"
          "ce",
          "security/Username=al\xc3\xaf"
          "ce\nsecurity/Password=***\n",
          fault("Client", "The user name or password is incorrect.")}},
        {"utf16_with_its_mark",
         [] {
             // Built by a function called on the spot, because widening the text takes a loop.
             // credit() writes no XML declaration, so nothing in the text names an encoding that
             // would contradict the mark put in front.
             const std::string text = credit(login);
             // The byte order mark of little-endian UTF-16, which is the reader's only sign of the
             // encoding; the low byte of each unit must therefore come first below.
             std::string wide = "\xff\xfe";
             // A zero high byte after each character turns ASCII into UTF-16: '<' becomes 3C 00.
             // This holds only while the text is pure ASCII, since the bytes of a longer UTF-8
             // character would each become a character of their own. The braces matter: they make
             // a string of these two characters, while parentheses would mean c copies of the zero
             // character, 60 of them for '<'.
             for (const char c : text) wide += std::string{c, '\0'};
             return wide;
         }(),
         creditOk},
        {"sender_numbers",
         clientEnvelope("GetSenderNumbers", login),
         {200, "ok", "alice", aliceLogin,
          answer("<GetSenderNumbersResponse "
                 "xmlns=\"http://tempuri.org/\"><GetSenderNumbersResult><string>10001370</string><string>30001370</"
                 "string></GetSenderNumbersResult></GetSenderNumbersResponse>")},
         actionOf("GetSenderNumbers")},
        {"panel_expire_date",
         clientEnvelope("GetPanelExpireDate", login),
         {200, "ok", "alice", aliceLogin,
          answer("<GetPanelExpireDateResponse "
                 "xmlns=\"http://tempuri.org/\"><GetPanelExpireDateResult>2031-01-02T03:04:05+03:30</"
                 "GetPanelExpireDateResult></GetPanelExpireDateResponse>")}},
        {"unknown_member_elements_are_listed_too",
         clientEnvelope("GetCredit", login + "<extra><deep><deeper>1</deeper></deep><flat/></extra>"),
         {200, "ok", "alice", "security/Username=alice\nsecurity/Password=***\nextra/deep/deeper=1\nextra/flat=\n",
          creditAnswer}},

        // Texts however they are written.
        {"texts_with_references",
         credit("<security><Username>al&#105;c&#x65;</Username><Password>s3cret&#45;pass</Password></security>"),
         creditOk},
        {"texts_with_cdata_comments_and_instructions",
         credit("<security><Username><![CDATA[al]]>i<!-- x -->c<?pi y?>e</Username>"
                "<Password>s3cret-pass</Password></security>"),
         creditOk},
        {"mixed_content_is_read_whole",
         credit("<security><Username>al<b>i</b>c<c><d>e</d></c></Username><Password>s3cret-pass</Password>"
                "</security>"),
         {200, "ok", "alice", "security/Username/b=i\nsecurity/Username/c/d=e\nsecurity/Password=***\n", creditAnswer}},
        {"blank_username_is_kept_as_sent", credit(security(" alice ", "s3cret-pass")),
         wrongLogin(" alice ", "security/Username= alice \nsecurity/Password=***\n")},
        {"markup_characters_in_the_password", credit(security("alice", "a&amp;b&lt;c&gt;\"'")),
         wrongLogin("alice", aliceLogin)},
        {"carriage_returns_are_read_as_line_ends", credit("<security><Username>a\r\nb\rc</Username></security>"),
         wrongLogin("a\nb\nc", "security/Username=a\nb\nc\n")},
        {"empty_elements_are_empty_texts", credit("<security><Username/><Password></Password></security>"),
         wrongLogin("", "security/Username=\nsecurity/Password=***\n")},
        {"first_of_two_usernames_counts",
         credit("<security><Username>alice</Username><Username>bob</Username><Password>s3cret-pass</Password>"
                "</security>"),
         {200, "ok", "alice", "security/Username=alice\nsecurity/Username=bob\nsecurity/Password=***\n", creditAnswer}},
        {"members_in_another_namespace_are_passed_over",
         credit("<security><o:Username xmlns:o=\"urn:o\">bob</o:Username><Username>alice</Username>"
                "<Password>s3cret-pass</Password></security>"),
         {200, "ok", "alice", "security/Username=bob\nsecurity/Username=alice\nsecurity/Password=***\n", creditAnswer}},
        {"unicode_text", credit(security("\xd8\xb9\xd9\x84\xdb\x8c", "\xf0\x9f\x98\x80")),
         wrongLogin("\xd8\xb9\xd9\x84\xdb\x8c", "security/Username=\xd8\xb9\xd9\x84\xdb\x8c\nsecurity/Password=***\n")},

        // Nil marks.
        {"nil_security", credit("<security xsi:nil=\"true\"/>"), wrongLogin("", "security=\n")},
        {"nil_security_with_one",
         credit("<security xsi:nil=\"1\">" + std::string("<Username>alice</Username>") +
                "<Password>s3cret-pass</Password></security>"),
         wrongLogin("alice", aliceLogin)},
        {"nil_false_is_no_mark",
         credit("<security xsi:nil=\"false\"><Username>alice</Username><Password>s3cret-pass</Password></security>"),
         creditOk},
        {"nil_with_blanks_is_no_mark",
         credit("<security xsi:nil=\" true\"><Username>alice</Username><Password>s3cret-pass</Password>"
                "</security>"),
         creditOk},
        {"nil_by_reference",
         credit("<security xsi:nil=\"&#49;\"><Username>alice</Username><Password>s3cret-pass</Password></security>"),
         wrongLogin("alice", aliceLogin)},
        {"nil_in_another_namespace_is_no_mark",
         credit("<security xmlns:n=\"urn:n\" n:nil=\"true\" nil=\"true\"><Username>alice</Username>"
                "<Password>s3cret-pass</Password></security>"),
         creditOk},
        {"nil_under_another_prefix",
         credit("<security xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><Username i:nil=\"true\">alice"
                "</Username><Password>s3cret-pass</Password></security>"),
         wrongLogin("alice", aliceLogin)},
        {"nil_password",
         credit("<security><Username>alice</Username><Password xsi:nil=\"1\">s3cret-pass</Password></security>"),
         wrongLogin("alice", aliceLogin)},

        // Sends.
        {"group_send",
         clientEnvelope("GroupSms", login + "<model><SenderNumber>10001370</SenderNumber><Numbers>"
                                            "<string>09121234567</string><string>09351234560</string></Numbers>"
                                            "<SendType>Normal</SendType><Message>Hi &amp; <![CDATA[<bye>]]></Message>"
                                            "</model>"),
         {200, "Successful", "alice",
          "security/Username=alice\nsecurity/Password=***\nmodel/SenderNumber=10001370\nmodel/Numbers/"
          "string=09121234567\nmodel/Numbers/string=09351234560\nmodel/SendType=Normal\nmodel/Message=Hi & <bye>\n",
          answer("<GroupSmsResponse "
                 "xmlns=\"http://tempuri.org/\"><GroupSmsResult><Status>Successful</Status><TavIds><long>142337255</"
                 "long><long>142337256</long></TavIds></GroupSmsResult></GroupSmsResponse>")},
         actionOf("GroupSms")},
        {"group_send_nil_model",
         clientEnvelope("GroupSms", login + "<model xsi:nil=\"true\"/>"),
         {200, "ArgumentIsNullOrIncorrect", "alice", "security/Username=alice\nsecurity/Password=***\nmodel=\n",
          answer("<GroupSmsResponse "
                 "xmlns=\"http://tempuri.org/\"><GroupSmsResult><Status>ArgumentIsNullOrIncorrect</"
                 "Status><WarningMessage>The request holds no "
                 "model.</WarningMessage></GroupSmsResult></GroupSmsResponse>")}},
        {"group_send_no_numbers",
         clientEnvelope("GroupSms", login + "<model><SenderNumber>10001370</SenderNumber><Message>x</Message></model>"),
         {200, "ReceptionNumberIsIncorrect", "alice",
          "security/Username=alice\nsecurity/Password=***\nmodel/SenderNumber=10001370\nmodel/Message=x\n",
          answer("<GroupSmsResponse "
                 "xmlns=\"http://tempuri.org/\"><GroupSmsResult><Status>ReceptionNumberIsIncorrect</"
                 "Status><WarningMessage>No recipient number was "
                 "given.</WarningMessage></GroupSmsResult></GroupSmsResponse>")}},
        {"group_send_items_of_any_name",
         clientEnvelope("GroupSms", login + "<model><SenderNumber>10001370</SenderNumber><Numbers><a>09121234567</a>"
                                            "<o:b xmlns:o=\"urn:o\">09121234568</o:b> text <!-- c --></Numbers>"
                                            "<Message>x</Message></model>"),
         {200, "Successful", "alice",
          "security/Username=alice\nsecurity/Password=***\nmodel/SenderNumber=10001370\nmodel/Numbers/"
          "a=09121234567\nmodel/Numbers/b=09121234568\nmodel/Message=x\n",
          answer("<GroupSmsResponse "
                 "xmlns=\"http://tempuri.org/\"><GroupSmsResult><Status>Successful</Status><TavIds><long>142337255</"
                 "long><long>142337256</long></TavIds></GroupSmsResult></GroupSmsResponse>")}},
        {"group_send_of_many",
         clientEnvelope("GroupSms", login + "<model><SenderNumber>10001370</SenderNumber><Numbers>" + manyNumbers(60) +
                                        "</Numbers><Message>x</Message></model>"),
         {200, "Successful", "alice",
          "security/Username=alice\nsecurity/Password=***\nmodel/SenderNumber=10001370\nmodel/Numbers/"
          "string=09121000000\nmodel/Numbers/string=09121000001\nmodel/Numbers/string=09121000002\nmodel/Numbers/"
          "string=09121000003\nmodel/Numbers/string=09121000004\nmodel/Numbers/string=09121000005\nmodel/Numbers/"
          "string=09121000006\nmodel/Numbers/string=09121000007\nmodel/Numbers/string=09121000008\nmodel/Numbers/"
          "string=09121000009\nmodel/Numbers/string=09121000010\nmodel/Numbers/string=09121000011\nmodel/Numbers/"
          "string=09121000012\nmodel/Numbers/string=09121000013\nmodel/Numbers/string=09121000014\nmodel/Numbers/"
          "string=09121000015\nmodel/Numbers/string=09121000016\nmodel/Numbers/string=09121000017\nmodel/Numbers/"
          "string=09121000018\nmodel/Numbers/string=09121000019\nmodel/Numbers/string=09121000020\nmodel/Numbers/"
          "string=09121000021\nmodel/Numbers/string=09121000022\nmodel/Numbers/string=09121000023\nmodel/Numbers/"
          "string=09121000024\nmodel/Numbers/string=09121000025\nmodel/Numbers/string=09121000026\nmodel/Numbers/"
          "string=09121000027\nmodel/Numbers/string=09121000028\nmodel/Numbers/string=09121000029\nmodel/Numbers/"
          "string=09121000030\nmodel/Numbers/string=09121000031\nmodel/Numbers/string=09121000032\nmodel/Numbers/"
          "string=09121000033\nmodel/Numbers/string=09121000034\nmodel/Numbers/string=09121000035\nmodel/Numbers/"
          "string=09121000036\nmodel/Numbers/string=09121000037\nmodel/Numbers/string=09121000038\nmodel/Numbers/"
          "string=09121000039\nmodel/Numbers/string=09121000040\nmodel/Numbers/string=09121000041\nmodel/Numbers/"
          "string=09121000042\nmodel/Numbers/string=09121000043\nmodel/Numbers/string=09121000044\nmodel/Numbers/"
          "string=09121000045\nmodel/Numbers/string=09121000046\nmodel/Numbers/string=09121000047\nmodel/Numbers/"
          "string=09121000048\nmodel/Numbers/string=09121000049\nmodel/Numbers/string=09121000050\nmodel/Numbers/"
          "string=09121000051\nmodel/Numbers/string=09121000052\nmodel/Numbers/string=09121000053\nmodel/Numbers/"
          "string=09121000054\nmodel/Numbers/string=09121000055\nmodel/Numbers/string=09121000056\nmodel/Numbers/"
          "string=09121000057\nmodel/Numbers/string=09121000058\nmodel/Numbers/string=09121000059\nmodel/Message=x\n",
          answer("<GroupSmsResponse "
                 "xmlns=\"http://tempuri.org/\"><GroupSmsResult><Status>Successful</Status><TavIds><long>142337255</"
                 "long><long>142337256</long><long>142337257</long><long>142337258</long><long>142337259</"
                 "long><long>142337260</long><long>142337261</long><long>142337262</long><long>142337263</"
                 "long><long>142337264</long><long>142337265</long><long>142337266</long><long>142337267</"
                 "long><long>142337268</long><long>142337269</long><long>142337270</long><long>142337271</"
                 "long><long>142337272</long><long>142337273</long><long>142337274</long><long>142337275</"
                 "long><long>142337276</long><long>142337277</long><long>142337278</long><long>142337279</"
                 "long><long>142337280</long><long>142337281</long><long>142337282</long><long>142337283</"
                 "long><long>142337284</long><long>142337285</long><long>142337286</long><long>142337287</"
                 "long><long>142337288</long><long>142337289</long><long>142337290</long><long>142337291</"
                 "long><long>142337292</long><long>142337293</long><long>142337294</long><long>142337295</"
                 "long><long>142337296</long><long>142337297</long><long>142337298</long><long>142337299</"
                 "long><long>142337300</long><long>142337301</long><long>142337302</long><long>142337303</"
                 "long><long>142337304</long><long>142337305</long><long>142337306</long><long>142337307</"
                 "long><long>142337308</long><long>142337309</long><long>142337310</long><long>142337311</"
                 "long><long>142337312</long><long>142337313</long><long>142337314</long></TavIds></GroupSmsResult></"
                 "GroupSmsResponse>")}},
        {"ptp_send_with_client_ids",
         clientEnvelope("PtpSms",
                        login + "<model><SenderNumber>10001370</SenderNumber><Numbers><string>09121234567</string>"
                                "<string>09121234568</string></Numbers><YourMessageId><long>3</long>"
                                "<long> 4 </long></YourMessageId><Message><string>a</string><string>b</string>"
                                "</Message></model>"),
         {200, "Successful", "alice",
          "security/Username=alice\nsecurity/Password=***\nmodel/SenderNumber=10001370\nmodel/Numbers/"
          "string=09121234567\nmodel/Numbers/string=09121234568\nmodel/YourMessageId/long=3\nmodel/YourMessageId/long= "
          "4 \nmodel/Message/string=a\nmodel/Message/string=b\n",
          answer("<PtpSmsResponse "
                 "xmlns=\"http://tempuri.org/\"><PtpSmsResult><Status>Successful</Status><TavIds><long>142337255</"
                 "long><long>142337256</long></TavIds></PtpSmsResult></PtpSmsResponse>")},
         actionOf("PtpSms")},
        {"bad_client_id",
         clientEnvelope("PtpSms", login + "<model><YourMessageId><long>3x</long></YourMessageId></model>"),
         {500, "fault: '3x' in YourMessageId is not a valid 64-bit integer.", "alice",
          "security/Username=alice\nsecurity/Password=***\nmodel/YourMessageId/long=3x\n",
          fault("Client", "'3x' in YourMessageId is not a valid 64-bit integer.")}},
        {"delivery_of_unknown_ids",
         clientEnvelope("GetSmsDelivery", login + "<tavIds><long>1</long><long>-9223372036854775808</long></tavIds>"),
         {200, "ok", "alice",
          "security/Username=alice\nsecurity/Password=***\ntavIds/long=1\ntavIds/long=-9223372036854775808\n",
          answer("<GetSmsDeliveryResponse "
                 "xmlns=\"http://tempuri.org/\"><GetSmsDeliveryResult><SmsStatus>NotFound</"
                 "SmsStatus><SmsStatus>NotFound</SmsStatus></GetSmsDeliveryResult></GetSmsDeliveryResponse>")}},
        {"delivery_by_client_id_missing",
         clientEnvelope("GetSmsDeliveryWithClientId", login),
         {500, "fault: The request lacks yourId.", "alice", aliceLogin, fault("Client", "The request lacks yourId.")}},
        {"delivery_by_client_id_nil",
         clientEnvelope("GetSmsDeliveryWithClientId", login + "<yourId xsi:nil=\"true\"/>"),
         {500, "fault: The request lacks yourId.", "alice", "security/Username=alice\nsecurity/Password=***\nyourId=\n",
          fault("Client", "The request lacks yourId.")}},
        {"bad_period",
         clientEnvelope("GetReceiveSms", login + "<startDate>yesterday</startDate>"),
         {500, "fault: startDate: 'yesterday' is not a valid date-time text", "alice",
          "security/Username=alice\nsecurity/Password=***\nstartDate=yesterday\n",
          fault("Client", "startDate: 'yesterday' is not a valid date-time text")}},

        // The login.
        {"wrong_password", clientEnvelope("GetCredit", security("alice", "hunter2")), wrongLogin("alice", aliceLogin)},
        {"no_security", clientEnvelope("GetCredit", ""), wrongLogin("", "")},
        {"security_in_another_namespace",
         credit("<security xmlns=\"urn:elsewhere\"><Username>alice</Username><Password>s3cret-pass</Password>"
                "</security>"),
         {500,
          "fault: The security element is in the namespace 'urn:elsewhere'; it belongs in the service namespace "
          "'http://tempuri.org/'.",
          "alice", "security/Username=alice\nsecurity/Password=***\n",
          fault("Client",
                "The security element is in the namespace 'urn:elsewhere'; it belongs in the service namespace "
                "'http://tempuri.org/'.")}},
        {"security_in_no_namespace",
         credit("<security xmlns=\"\"><Username>alice</Username></security>"),
         {500,
          "fault: The security element is in no namespace; it belongs in the service namespace 'http://tempuri.org/'.",
          "alice", "security/Username=alice\n",
          fault(
              "Client",
              "The security element is in no namespace; it belongs in the service namespace 'http://tempuri.org/'.")}},
        {"security_under_an_undeclared_prefix",
         credit("<p:security><Username>alice</Username><Password>s3cret-pass</Password></p:security>"),
         wrongLogin("", "p:security/Username=alice\np:security/Password=***\n")},

        // The envelope.
        {"not_an_envelope", "<GetCredit xmlns=\"" + testNs + "\"/>",
         refused("Client", "The request is not a SOAP envelope.")},
        {"envelope_misspelt", "<e:Envelop xmlns:e=\"" + soapNs + "\"><e:Body/></e:Envelop>",
         refused("Client", "The request is not a SOAP envelope.")},
        {"envelope_in_no_namespace", "<Envelope><Body><GetCredit/></Body></Envelope>",
         refused("VersionMismatch", "The envelope is not in the SOAP 1.1 envelope namespace.")},
        {"soap12_envelope", "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
         refused("VersionMismatch", "The envelope is not in the SOAP 1.1 envelope namespace.")},
        {"envelope_under_an_undeclared_prefix", "<e:Envelope><e:Body/></e:Envelope>",
         refused("Client", "The request is not a SOAP envelope.")},
        {"no_body", "<e:Envelope xmlns:e=\"" + soapNs + "\"><e:Header/></e:Envelope>",
         refused("Client", "The envelope has no Body.")},
        {"body_in_another_namespace",
         "<e:Envelope xmlns:e=\"" + soapNs + "\"><o:Body xmlns:o=\"urn:o\"><GetCredit xmlns=\"" + testNs + "\">" +
             login + "</GetCredit></o:Body></e:Envelope>",
         refused("Client", "The envelope has no Body.")},
        {"two_bodies",
         "<e:Envelope xmlns:e=\"" + soapNs + "\"><e:Body><GetCredit xmlns=\"" + testNs + "\">" + login +
             "</GetCredit></e:Body><e:Body/></e:Envelope>",
         refused("Client", "The envelope has two Body elements.")},
        {"empty_body", envelope(""), refused("Client", "The Body holds no operation element.")},
        {"body_of_text_only", envelope("just text &amp; <!-- c --> more"),
         refused("Client", "The Body holds no operation element.")},
        {"operation_after_text_and_comments",
         envelope("text<!-- c --><?pi?><GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit>"), creditOk},
        {"second_operation_is_passed_over",
         envelope("<GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit><GetDiscountCredit xmlns=\"" + testNs +
                  "\"/>"),
         creditOk},
        {"elements_after_the_body",
         "<e:Envelope xmlns:e=\"" + soapNs + "\"><e:Body><GetCredit xmlns=\"" + testNs + "\">" + login +
             "</GetCredit></e:Body><e:Trailer/><x/></e:Envelope>",
         creditOk},
        {"unknown_operation", envelope("<GetBalance xmlns=\"" + testNs + "\">" + login + "</GetBalance>"),
         refused("Client", "Unknown operation 'GetBalance'.")},
        {"operation_in_another_namespace", clientEnvelope("GetCredit", login, "urn:other"),
         refused("Client",
                 "Unknown operation 'GetCredit' in namespace 'urn:other'; the service namespace is "
                 "'http://tempuri.org/'.")},
        {"operation_in_no_namespace",
         envelope("<GetCredit>" + login + "</GetCredit>"),
         {500, "fault: Unknown operation 'GetCredit' in namespace ''; the service namespace is 'http://tempuri.org/'.",
          "", "",
          fault("Client",
                "Unknown operation 'GetCredit' in namespace ''; the service namespace is 'http://tempuri.org/'.")}},
        {"operation_under_an_undeclared_prefix", envelope("<t:GetCredit>" + login + "</t:GetCredit>"),
         refused("Client",
                 "Unknown operation 't:GetCredit' in namespace ''; the service namespace is 'http://tempuri.org/'.")},

        // Header entries.
        {"header_entries_that_may_be_ignored",
         envelope("<GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit>",
                  "<e:Header><h:A xmlns:h=\"urn:h\"/><h:B xmlns:h=\"urn:h\" e:mustUnderstand=\"0\"/>"
                  "<h:C xmlns:h=\"urn:h\" e:mustUnderstand=\"false\"/><h:D xmlns:h=\"urn:h\" mustUnderstand=\"1\"/>"
                  "<h:E xmlns:h=\"urn:h\" e:mustUnderstand=\" 1\"/>text</e:Header>"),
         creditOk},
        {"must_understand_one",
         envelope("<GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit>",
                  "<e:Header><h:Trace xmlns:h=\"urn:h\" e:mustUnderstand=\"1\"/></e:Header>"),
         refused("MustUnderstand", "The header entry 'Trace' is not understood.")},
        {"must_understand_true_under_another_prefix",
         envelope("<GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit>",
                  "<e:Header><h:A xmlns:h=\"urn:h\"/><h:Trace xmlns:h=\"urn:h\" xmlns:s=\"" + soapNs +
                      "\" s:mustUnderstand=\"true\"/></e:Header>"),
         refused("MustUnderstand", "The header entry 'Trace' is not understood.")},
        {"must_understand_by_reference", envelope("", "<e:Header><Trace e:mustUnderstand=\"&#49;\"/></e:Header>"),
         refused("MustUnderstand", "The header entry 'Trace' is not understood.")},
        {"must_understand_deeper_is_not_an_entry",
         envelope("<GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit>",
                  "<e:Header><h:A xmlns:h=\"urn:h\"><h:B e:mustUnderstand=\"1\"/></h:A></e:Header>"),
         creditOk},
        {"header_after_the_body",
         "<e:Envelope xmlns:e=\"" + soapNs + "\"><e:Body><GetCredit xmlns=\"" + testNs + "\">" + login +
             "</GetCredit></e:Body><e:Header><h:T xmlns:h=\"urn:h\" e:mustUnderstand=\"1\"/></e:Header></e:Envelope>",
         refused("MustUnderstand", "The header entry 'T' is not understood.")},
        {"header_in_another_namespace",
         envelope("<GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit>",
                  "<o:Header xmlns:o=\"urn:o\"><h:T xmlns:h=\"urn:h\" e:mustUnderstand=\"1\"/></o:Header>"),
         creditOk},

        // The SOAPAction.
        {"action_unknown", clientEnvelope("GetCredit", login),
         refused("Client", "Unknown SOAPAction 'urn:x/GetCredit'."), "\"urn:x/GetCredit\""},
        {"action_of_another_operation", clientEnvelope("GetCredit", login),
         refused("Client",
                 "The SOAPAction 'http://tempuri.org/ITavrikWebservice/GetDiscountCredit' does not belong to the "
                 "operation 'GetCredit'."),
         actionOf("GetDiscountCredit")},
        {"action_without_quotes", clientEnvelope("GetCredit", login), creditOk, testNs + "ITavrikWebservice/GetCredit"},

        // Documents that are not well-formed, or carry what SOAP forbids.
        {"empty_request", "",
         refused("Client", "The request is not a well-formed XML document: Document is empty (line 1)")},
        {"not_xml",
         "hello",
         {500, "fault: The request is not a well-formed XML document: Start tag expected, '<' not found (line 1)", "",
          "",
          fault("Client",
                "The request is not a well-formed XML document: Start tag expected, '&lt;' not found (line 1)")}},
        {"only_a_declaration",
         "<?xml version=\"1.0\"?>",
         {500, "fault: The request is not a well-formed XML document: Start tag expected, '<' not found (line 1)", "",
          "",
          fault("Client",
                "The request is not a well-formed XML document: Start tag expected, '&lt;' not found (line 1)")}},
        {"cut_short", clientEnvelope("GetCredit", login).substr(0, 150),
         refused(
             "Client",
             "The request is not a well-formed XML document: Couldn't find end of Start Tag Envelope line 1 (line 1)")},
        {"mismatched_end_tag_on_line_three", "<e:Envelope xmlns:e=\"" + soapNs + "\">\n<e:Body>\n</e:Bdy></e:Envelope>",
         refused("Client",
                 "The request is not a well-formed XML document: Opening and ending tag mismatch: Body line 2 and Bdy "
                 "(line 3)")},
        {"content_after_the_root", clientEnvelope("GetCredit", login) + "<more/>",
         refused("Client",
                 "The request is not a well-formed XML document: Extra content at the end of the document (line 1)")},
        {"undeclared_entity", credit(security("alice&nbsp;", "x")),
         refused("Client", "The request is not a well-formed XML document: Entity 'nbsp' not defined (line 1)")},
        {"bad_character_reference", credit(security("a&#0;", "x")),
         refused("Client",
                 "The request is not a well-formed XML document: xmlParseCharRef: invalid xmlChar value 0 (line 1)")},
        {"unescaped_ampersand", credit(security("a&b", "x")),
         refused("Client", "The request is not a well-formed XML document: EntityRef: expecting ';' (line 1)")},
        {"not_utf8", credit(security("al\xffice", "x")),
         refused("Client",
                 "The request is not a well-formed XML document: Input is not proper UTF-8, indicate encoding "
                 "!\nBytes: 0xFF 0x69 0x63 0x65 (line 1)")},
        {"unknown_encoding", "<?xml version=\"1.0\" encoding=\"no-such\"?>" + credit(login),
         refused("Client", "The request is not a well-formed XML document: Unsupported encoding no-such (line 1)")},
        {"attribute_given_twice", credit("<security a=\"1\" a=\"2\"/>"),
         refused("Client", "The request is not a well-formed XML document: Attribute a redefined (line 1)")},
        {"nil_given_twice_under_two_prefixes",
         credit("<security xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"1\" i:nil=\"0\"/>"),
         wrongLogin("", "security=\n")},
        // Of one mark given twice the first counts.
        {"nil_given_twice_the_first_false",
         credit("<security xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"0\" i:nil=\"1\">"
                "<Username>alice</Username><Password>s3cret-pass</Password></security>"),
         creditOk},
        {"must_understand_given_twice_the_first_false",
         envelope("<GetCredit xmlns=\"" + testNs + "\">" + login + "</GetCredit>",
                  "<e:Header><h:T xmlns:h=\"urn:h\" xmlns:s=\"" + soapNs +
                      "\" e:mustUnderstand=\"0\" s:mustUnderstand=\"1\"/></e:Header>"),
         creditOk},
        {"empty_prefix_declaration",
         credit("<security xmlns:p=\"\">" + std::string("<Username>alice</Username>") +
                "<Password>s3cret-pass</Password></security>"),
         creditOk},
        {"lt_in_attribute", credit("<security a=\"<\"/>"),
         refused("Client", "The request is not a well-formed XML document: StartTag: invalid element name (line 1)")},
        {"cdata_cut_short", credit("<security><Username><![CDATA[alice</Username></security>"),
         refused(
             "Client",
             "The request is not a well-formed XML document: Premature end of data in tag Username line 1 (line 1)")},
        {"attribute_flood", credit(floodedElement(257)),
         refused("Client", "An element of the request carries more than 256 attributes.")},
        {"attributes_at_the_bound", credit(floodedElement(256)), wrongLogin("", "security=\n")},
        {"document_type", "<!DOCTYPE e:Envelope>" + clientEnvelope("GetCredit", login).substr(21),
         refused("Client",
                 "The request is not a well-formed XML document: a document type declaration is not allowed in a SOAP "
                 "message")},
        {"document_type_with_an_entity", "<!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + envelope("&x;"),
         refused("Client",
                 "The request is not a well-formed XML document: a document type declaration is not allowed in a SOAP "
                 "message")},
        {"document_type_with_an_internal_entity",
         "<!DOCTYPE e [<!ENTITY u \"alice\">]>" + credit(security("&u;", "s3cret-pass")),
         refused("Client",
                 "The request is not a well-formed XML document: a document type declaration is not allowed in a SOAP "
                 "message")},
        {"document_type_with_a_default_nil",
         "<!DOCTYPE e [<!ATTLIST security xsi:nil CDATA \"true\">]>" + credit(login),
         refused("Client",
                 "The request is not a well-formed XML document: a document type declaration is not allowed in a SOAP "
                 "message")},
        {"document_type_with_an_external_subset", "<!DOCTYPE e SYSTEM \"http://127.0.0.1:9/e.dtd\">" + credit(login),
         refused("Client",
                 "The request is not a well-formed XML document: a document type declaration is not allowed in a SOAP "
                 "message")},
        {"document_type_then_not_well_formed", "<!DOCTYPE e>\n<e:Envelope xmlns:e=\"" + soapNs + "\">\n</e:Bad>",
         refused("Client",
                 "The request is not a well-formed XML document: Opening and ending tag mismatch: Envelope line 2 and "
                 "Bad (line 3)")},
        {"document_type_not_well_formed", "<!DOCTYPE e [<!ENTITY x>]>" + credit(login),
         refused("Client", "The request is not a well-formed XML document: Entity value required (line 1)")},
        {"document_type_after_the_root", credit(login) + "<!DOCTYPE e>",
         refused("Client",
                 "The request is not a well-formed XML document: Extra content at the end of the document (line 1)")},
    };
    // The table outlives the call, so handing out a reference is fine, and later calls return the
    // same rows without building them again.
    return table;
}

// It has no members of its own: whatever a case needs is made in the test's body. It exists to tie
// the parameter type to the test below.
class RequestReading : public ::testing::TestWithParam<Case> {};

// Runs once for each row: it sets up a service with one account, hands it the row's bytes and
// action, and compares the five parts of the reply.
TEST_P(RequestReading, GivesTheRecordedReply) {
    // A provider of its own for each case: a send takes its identifiers from
    // the start.
    ManualClock clock;
    // The only account there is, so any other user name in the table is unknown to the service,
    // including " alice " with its blanks. The 100 is what creditAnswer expects. The sender
    // numbers and the expiry date that some rows list are not set here, so a change to the shared
    // test helpers can break those rows.
    const Account account = testAccount("alice", 100);
    // The clock and the account come first because the provider is built from them, and the
    // endpoint below is built from the provider. Sharing one provider between rows would make the
    // identifiers depend on the order of the tests: group_send and ptp_send_with_client_ids both
    // expect 142337255 as their first.
    SmsProvider provider{{account}, clock};
    // The service namespace is the one the requests are written with. The recorded answers and
    // faults spell it out in full, so changing testNs alone would break them.
    const SoapEndpoint endpoint{provider, testNs};
    const Case& c = GetParam();
    // Passes the optional on as it is, so that a missing header stays different from an empty one.
    // A broken request is expected to come back as a reply with a fault in it; an exception from
    // here would fail the case.
    const SoapReply reply = endpoint.handle(c.request, c.action);
    // These checks do not end the test when they fail, so a single run shows every part of the
    // reply that differs, which helps to tell a changed wording from a request that was read
    // differently.
    EXPECT_EQ(reply.status, c.expected.status);
    EXPECT_EQ(reply.outcome, c.expected.outcome);
    EXPECT_EQ(reply.account, c.expected.account);
    // Compared as one text, so the order of the fields and repeated paths count as well. This is
    // also where a password listed in the clear would show up.
    EXPECT_EQ(fieldsText(reply), c.expected.fields);
    EXPECT_EQ(reply.body, c.expected.body);
}

// Makes one test of each row and names it after the row and not by its index, as in
// Table/RequestReading.GivesTheRecordedReply/byte_order_mark. A single row can thus be picked with
// a filter, and adding a row in the middle does not rename the others.
INSTANTIATE_TEST_SUITE_P(Table, RequestReading, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
