// Each button of the window against a real HTTP server on a loopback port:
// what the request carries, what the box shows, what a failing call leaves
// and what the error box says.
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "Unit1.h"
#include "error_display.h"
#include "loopback_server.h"
#include "named_time_zone.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/current_time_zone.h"
#include "tavrik/regional_format.h"
#include "tavrik/settings.h"

namespace {

using tavrik::test::LoopbackServer;
using tavrik::test::ScriptedReply;

const std::string kNs = tavrik::settings::serviceNamespace;
const std::string kGroupTestText = "تست پیام کوتاه";
const std::string kWebAddress = tavrik::settings::providerWebAddress;

// Declares the prefix i beside s, because some bodies below mark an element as nil with it and
// would not parse without the declaration.
std::string envelope(const std::string& body) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>" +
           body + "</s:Body></s:Envelope>";
}

// Wraps the result in the operation's response element. An empty string here means that the result
// element is missing, which is not the same as a result element with nothing in it: for
// GetSmsDelivery the first fails the call, the second is an empty list.
ScriptedReply reply(const std::string& operation, const std::string& result) {
    return ScriptedReply::answer(
        200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}},
        envelope("<" + operation + "Response xmlns=\"" + kNs + "\">" + result + "</" + operation + "Response>"));
}

// A SOAP 1.1 fault travels with HTTP status 500. The message goes in unescaped, so it must hold no
// markup characters.
ScriptedReply fault(const std::string& message) {
    return ScriptedReply::answer(
        500, "Internal Server Error", {{"Content-Type", "text/xml; charset=utf-8"}},
        envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>" + message + "</faultstring></s:Fault>"));
}

QString qstr(const std::string& utf8) { return QString::fromStdString(utf8); }

// Points a form at the loopback server. With the description location cleared, no description is
// fetched first, so request 0 is the action's own call. The region is fixed as well, so that
// expected dates do not depend on the machine's locale.
FormSettings settingsFor(const LoopbackServer& server, const char* locale = "de_DE") {
    FormSettings settings = FormSettings::defaults();
    settings.descriptionLocation.clear();
    settings.address = server.url("/TavrikWebservice.svc");
    const QLocale region{QString::fromLatin1(locale)};
    // The lambda keeps its own copy of the locale, because it is called after this function has
    // returned.
    settings.regionalLocale = [region] { return region; };
    return settings;
}

// Gives each test a server and a form of its own. A failed call adds its text to errors through
// the recorder, instead of opening a box that would wait for a click.
class FormActionsTest : public testing::Test {
protected:
    // Done once for the suite and before a form is built, the same order as in main.
    static void SetUpTestSuite() { tavrik::RegisterTavrikWebservice(); }

    FormActionsTest() {
        previousDisplay_ = setErrorDisplay([this](QWidget* parent, const QString& caption, const QString& text) {
            // Checked at the moment of display, so a test that provokes an error through this
            // recorder also proves its parent and caption.
            EXPECT_NE(qobject_cast<TForm1*>(parent), nullptr);  // modal to the window
            EXPECT_EQ(caption, programTitle());
            errors.push_back(text);
        });
    }
    // The recorder holds this and writes to errors. The destructor's body runs before the members
    // are destroyed, so the recorder is out of use while they still exist.
    ~FormActionsTest() override { setErrorDisplay(previousDisplay_); }

    void type(const char* field, const QString& text) { form.findChild<QLineEdit*>(field)->setText(text); }
    // The click runs the whole action before it returns, so the box can be read on the next line.
    // Replies must therefore be enqueued before the click, in the order of the calls they answer.
    void click(const char* button) { form.findChild<QPushButton*>(button)->click(); }
    QString box() { return form.output().text(); }
    std::string requestBody(std::size_t index = 0) { return server.request(index).body; }
    // A request without the header gives an empty string, so the comparison fails with a readable
    // message instead of an exception.
    std::string action(std::size_t index = 0) { return server.request(index).header("SOAPAction").value_or(""); }

    // The order of these members counts. The scoped region is set before the form is built and
    // outlasts it, and the server must exist before settingsFor can ask it for its address.
    tavrik::ScopedRegionalFormat restoreRegion_{tavrik::RegionalFormat{}};
    LoopbackServer server;
    TForm1 form{settingsFor(server)};
    std::vector<QString> errors;

private:
    ErrorDisplay previousDisplay_;
};

// The text between <name> and </name>, or "(absent)".
std::string element(const std::string& body, const std::string& name) {
    // Finds the first opening tag without attributes. A tag with attributes or a self-closing
    // element therefore counts as absent, which is why some tests search the request with a
    // pattern instead.
    const auto open = body.find("<" + name + ">");
    if (open == std::string::npos) return "(absent)";
    // The two extra characters are the angle brackets: for "model" the content starts 7 characters
    // after the tag does. Were the closing tag missing, the length would come out huge and substr
    // would give the rest of the body.
    const auto start = open + name.size() + 2;
    return body.substr(start, body.find("</" + name + ">", start) - start);
}

TEST_F(FormActionsTest, GetCreditShowsTheCreditAndSendsTheCredentials) {
    type("EditUsername", QStringLiteral(" demo "));
    type("EditPassword", QStringLiteral("s3cret"));
    // Zero, a negative number and the largest signed 32-bit number. Each answer replaces the one
    // before it in the box.
    for (const char* credit : {"0", "-5", "2147483647"}) {
        server.enqueue(reply("GetCredit", std::string("<GetCreditResult>") + credit + "</GetCreditResult>"));
        click("GetCredit");
        EXPECT_EQ(box(), QString::fromLatin1(credit));
    }
    EXPECT_TRUE(errors.empty());
    // The spaces around the user name must arrive as typed, so the form may not trim the field.
    EXPECT_EQ(element(requestBody(), "security"), "<Username> demo </Username><Password>s3cret</Password>");
    EXPECT_EQ(action(), "\"" + kNs + "ITavrikWebservice/GetCredit\"");
    EXPECT_EQ(server.request(0).header("Content-Type"), "text/xml; charset=utf-8");
}

TEST_F(FormActionsTest, InDescriptionModeTheFirstCallFetchesTheDescription) {
    std::ifstream file(std::string(TAVRIK_TEST_DATA) + "/wsdl/single.wsdl", std::ios::binary);
    ASSERT_TRUE(file);
    std::ostringstream text;
    text << file.rdbuf();
    std::string wsdl = text.str();
    const std::string marker = "@ENDPOINT@";
    // The search starts from the front again after each replacement. It ends because the text put
    // in does not contain the marker.
    for (auto at = wsdl.find(marker); at != std::string::npos; at = wsdl.find(marker))
        wsdl.replace(at, marker.size(), "http://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(wsdl.find('@'), std::string::npos) << "the description has more to fill in";

    FormSettings settings = FormSettings::defaults();
    settings.descriptionLocation = server.url("/TavrikWebservice.svc?wsdl");
    settings.regionalLocale = [] { return QLocale(QStringLiteral("de_DE")); };
    TForm1 described(settings);
    server.enqueue(ScriptedReply::answer(200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}}, wsdl));
    server.enqueue(reply("GetCredit", "<GetCreditResult>77</GetCreditResult>"));
    server.enqueue(reply("GetCredit", "<GetCreditResult>78</GetCreditResult>"));
    // The first click makes two requests, a GET for the description and the POST of the call. The
    // second click makes the POST alone, so three requests prove that the description is kept.
    described.findChild<QPushButton*>("GetCredit")->click();
    EXPECT_EQ(described.output().text(), QStringLiteral("77"));
    described.findChild<QPushButton*>("GetCredit")->click();
    EXPECT_EQ(described.output().text(), QStringLiteral("78"));
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(server.request(0).method + " " + server.request(0).target, "GET /TavrikWebservice.svc?wsdl");
    // The path differs from the one the description was fetched from: the call goes to the
    // endpoint named inside the description.
    EXPECT_EQ(server.request(1).method + " " + server.request(1).target, "POST /svc/basic");
    EXPECT_EQ(server.request(2).method, "POST");
}

TEST_F(FormActionsTest, EmptyCredentialsAreStillSent) {
    server.enqueue(reply("GetDiscountCredit", "<GetDiscountCreditResult>12</GetDiscountCreditResult>"));
    click("GetDiscountCredit");
    EXPECT_EQ(box(), QStringLiteral("12"));
    // Either way of writing an empty element in XML is accepted, self-closing or as a pair of
    // tags, but both elements must be there and in this order.
    EXPECT_TRUE(std::regex_search(requestBody(), std::regex("<security><Username( ?/>|></Username>)"
                                                            "<Password( ?/>|></Password>)</security>")))
        << requestBody();
    EXPECT_EQ(action(), "\"" + kNs + "ITavrikWebservice/GetDiscountCredit\"");
}

TEST_F(FormActionsTest, AFailingCallAfterGetCreditLeavesTheCreditAndShowsTheError) {
    server.enqueue(reply("GetCredit", "<GetCreditResult>1250</GetCreditResult>"));
    server.enqueue(fault("Wrong user name or password"));
    click("GetCredit");
    click("GetCredit");
    // The credit of the first call stands, because a failing call does not touch the box. The
    // faults also show the rule for the final period: this one gets it added, while "Try again
    // later." below already has one and stays as it is.
    EXPECT_EQ(box(), QStringLiteral("1250"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("Wrong user name or password."));

    server.enqueue(fault("Try again later."));
    click("GetDiscountCredit");
    EXPECT_EQ(box(), QStringLiteral("1250"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], QStringLiteral("Try again later."));
}

// A field holding a character XML cannot carry sends nothing: the error box
// names the value and where the character stands.
TEST_F(FormActionsTest, AFieldXmlCannotCarrySendsNothingAndShowsWhere) {
    type("EditUsername", QStringLiteral("demo"));
    // The control character follows two one-byte letters, so the message gives byte offset 2,
    // counted from 0. No reply is enqueued, since the value is refused before anything reaches the
    // server.
    type("EditPassword", QStringLiteral("s3") + QChar(0x1) + QStringLiteral("cret"));
    click("GetCredit");
    EXPECT_EQ(server.requestCount(), 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("security.Password holds a control character (U+0001) at byte offset 2, "
                                        "which XML 1.0 cannot carry; nothing was sent."));
}

// The first reply is a long fault text, the second a credit of ten million digits, which is no
// number the form can hold. Both messages keep kErrorMessageCap characters and gain one ellipsis,
// hence the size of the cap plus 1. The second message opens with the quoted value, so its cut
// falls among the digits.
TEST_F(FormActionsTest, AHugeFaultStringOrBadValueIsShownCutToTheCap) {
    const QString ellipsis(QChar(0x2026));
    server.enqueue(fault(std::string(1'000'000, 'f')));
    std::string tenMegabytes;
    tenMegabytes.resize(10'000'000, '9');
    server.enqueue(reply("GetCredit", "<GetCreditResult>" + tenMegabytes + "</GetCreditResult>"));
    click("GetCredit");
    click("GetCredit");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], QString(kErrorMessageCap, QChar('f')) + ellipsis);
    EXPECT_EQ(errors[1].size(), kErrorMessageCap + 1);
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("'999"))) << errors[1].left(40).toStdString();
    EXPECT_TRUE(errors[1].endsWith(QStringLiteral("999") + ellipsis));
}

TEST_F(FormActionsTest, AnUnreachableServiceShowsTheTransportError) {
    FormSettings settings = settingsFor(server);
    // Nothing answers on this port, so the failure comes from the connection and not from a fault
    // in an answer.
    settings.address = "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/TavrikWebservice.svc";
    TForm1 unreachable(settings);
    std::vector<QString> shown;
    const ErrorDisplay previous =
        setErrorDisplay([&shown](QWidget*, const QString&, const QString& text) { shown.push_back(text); });
    unreachable.output().setText(QStringLiteral("before"));
    unreachable.findChild<QPushButton*>("GetCredit")->click();
    // Put back before the assertions: a failing ASSERT leaves the test at once, and the recorder
    // refers to a local vector.
    setErrorDisplay(previous);
    EXPECT_EQ(unreachable.output().text(), QStringLiteral("before"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].isEmpty());
}

TEST_F(FormActionsTest, GroupSmsSendsTheTestTextAndShowsVerdictAndIds) {
    type("EditSnderNumber", QStringLiteral("30001234"));
    // The comma at the end yields no empty fourth number, while the space before 0901 is kept.
    // Three numbers are sent.
    type("EditTestNumber", QStringLiteral("0912,0935, 0901,"));
    form.output().setText(QStringLiteral("old"));
    // A status other than Successful is still an answer, not an error: its verdict goes to the box
    // and no error is shown. The Id and the warning text do not appear there.
    server.enqueue(reply("GroupSms",
                         "<GroupSmsResult><Status>Warning</Status><Id>x</Id>"
                         "<WarningMessage>careful</WarningMessage><TavIds><long>4294967296</long>"
                         "<long>-7</long></TavIds></GroupSmsResult>"));
    click("GroupSms");
    EXPECT_TRUE(errors.empty());
    // The first id stands on the line of the label, and a blank line follows each id. 4294967296
    // is 2 to the power of 32, so an id cut to 32 bits would show up as 0.
    EXPECT_EQ(box(), qstr(SendSmsStatusHandling("Warning")) + "\r\nIds : 4294967296\r\n\r\n-7\r\n\r\n");

    const std::string model = element(requestBody(), "model");
    EXPECT_EQ(element(model, "SenderNumber"), "30001234");
    EXPECT_EQ(element(model, "Numbers"), "<string>0912</string><string>0935</string><string> 0901</string>");
    EXPECT_EQ(element(model, "SendType"), "Normal");
    EXPECT_EQ(element(model, "Message"), kGroupTestText);
    // The element must be missing altogether, not sent empty; PtpSms is the send that carries it.
    EXPECT_EQ(model.find("YourMessageId"), std::string::npos);
    EXPECT_TRUE(std::regex_match(element(model, "SendOn"),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")))
        << element(model, "SendOn");
    // The members in the order the service expects them.
    EXPECT_TRUE(std::regex_search(model, std::regex("<SenderNumber>.*<Numbers>.*<SendOn>.*<SendType>.*<Message>")));
    EXPECT_EQ(action(), "\"" + kNs + "ITavrikWebservice/GroupSms\"");
}

// Counts the box's change signals. How many a single setText raises is measured first and then
// used as the unit, so the test does not depend on Qt's own number. Writing item by item would
// raise thousands for 3000 entries.
TEST_F(FormActionsTest, ManyIdsOrSenderNumbersAreWrittenToTheBoxInOneSet) {
    auto* memo = form.findChild<QPlainTextEdit*>("Memo3");
    int changes = 0;
    QObject::connect(memo, &QPlainTextEdit::textChanged, [&changes] { ++changes; });
    form.output().setText(QStringLiteral("old"));
    const int oneSet = changes;

    std::string ids, numbers;
    QString idLines, numberLines;
    for (int i = 0; i < 3000; ++i) {
        ids += "<long>" + std::to_string(142337255 + i) + "</long>";
        numbers += "<string>" + std::to_string(30001000 + i) + "</string>";
        idLines += QString::number(142337255 + i) + "\r\n\r\n";
        numberLines += QString::number(30001000 + i) + "\r\n\r\n";
    }
    server.enqueue(reply("GroupSms", "<GroupSmsResult><TavIds>" + ids + "</TavIds></GroupSmsResult>"));
    // Set back to zero so that the click alone is counted, without the measurement.
    changes = 0;
    click("GroupSms");
    EXPECT_EQ(changes, oneSet);
    EXPECT_EQ(box(), qstr(SendSmsStatusHandling("Successful")) + "\r\nIds : " + idLines);

    server.enqueue(reply("GetSenderNumbers", "<GetSenderNumbersResult>" + numbers + "</GetSenderNumbersResult>"));
    changes = 0;
    click("GetSenderNumbers");
    EXPECT_EQ(changes, 2 * oneSet);  // the clear before the call, then the list
    EXPECT_EQ(box(), numberLines);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormActionsTest, GroupSmsSendsTheLocalClockReading) {
    const tavrik::ScopedTimeZone zone(std::make_shared<tavrik::NamedTimeZone>("Asia/Tehran"));
    server.enqueue(reply("GroupSms", "<GroupSmsResult><Status>Successful</Status></GroupSmsResult>"));
    // The two readings enclose the click, so the time sent must lie between them and no tolerance
    // is needed.
    const QDateTime before = QDateTime::currentDateTime();
    click("GroupSms");
    const QDateTime after = QDateTime::currentDateTime();
    const std::string sendOn = element(element(requestBody(), "model"), "SendOn");
    // The date takes 10 characters, the T one and the time with milliseconds 12, which makes 23.
    // The offset adds 6, giving 29.
    ASSERT_EQ(sendOn.size(), 29u) << sendOn;
    EXPECT_EQ(sendOn.substr(23), "+03:30");
    // Parsed without its offset, so it is compared as a plain local reading, like the two taken
    // around the click.
    const QDateTime sent = QDateTime::fromString(qstr(sendOn.substr(0, 23)), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_LE(before, sent);
    EXPECT_LE(sent, after);
}

TEST_F(FormActionsTest, GroupSmsWithEmptyRecipientsSendsAnEmptyNumbersElement) {
    server.enqueue(reply("GroupSms", "<GroupSmsResult><Status>ReceptionNumberIsIncorrect</Status></GroupSmsResult>"));
    click("GroupSms");
    // With no ids the text ends after the label's space, without a line break.
    EXPECT_EQ(box(), qstr(SendSmsStatusHandling("ReceptionNumberIsIncorrect")) + "\r\nIds : ");
    const std::string model = element(requestBody(), "model");
    // An empty field means no numbers at all, not one empty number. The self-closing form is
    // looked for separately, because element() reports it as absent.
    EXPECT_TRUE(model.find("<Numbers/>") != std::string::npos || element(model, "Numbers").empty()) << model;
    EXPECT_TRUE(model.find("<SenderNumber/>") != std::string::npos || element(model, "SenderNumber").empty());
}

// The result element is there but holds nothing. A missing status then reads as Successful and a
// missing list as no ids. A response without the result element is another matter: it fails the
// send, as a later test shows.
TEST_F(FormActionsTest, SendResultWithoutStatusCountsAsSuccessful) {
    server.enqueue(reply("GroupSms", "<GroupSmsResult/>"));
    click("GroupSms");
    EXPECT_EQ(box(), qstr(SendSmsStatusHandling("Successful")) + "\r\nIds : ");
}

TEST_F(FormActionsTest, PtpSmsSendsTwoTextsAndIdsAndListsTheIds) {
    // Unlike the comma at the end in the GroupSms test, the empty place between two commas is
    // sent, as an empty number. Three number elements go out.
    type("EditTestNumber", QStringLiteral("0912,,0935"));
    server.enqueue(reply("PtpSms",
                         "<PtpSmsResult><Status>Successful</Status><TavIds><long>142337255</long>"
                         "<long>142337256</long></TavIds></PtpSmsResult>"));
    click("PtpSms");
    EXPECT_EQ(box(), qstr(SendSmsStatusHandling("Successful")) + "\r\nIds : 142337255\r\n\r\n142337256\r\n\r\n");
    const std::string model = element(requestBody(), "model");
    EXPECT_EQ(element(model, "Numbers").find("<string>0912</string>"), 0u) << model;
    EXPECT_TRUE(std::regex_search(element(model, "Numbers"), std::regex("^<string>0912</string>"
                                                                        "<string( ?/>|></string>)"
                                                                        "<string>0935</string>$")));
    // Two texts and two ids are sent although the field gave three numbers: both lists are fixed
    // in the action and do not follow the count of recipients.
    EXPECT_EQ(element(model, "Message"), "<string>PTP TEST for Num1 " + kWebAddress +
                                             "</string><string>PTP TEST for Num2 " + kWebAddress + "</string>");
    EXPECT_EQ(element(model, "YourMessageId"), "<long>3</long><long>2</long>");
    EXPECT_EQ(element(model, "SendType"), "Normal");
    EXPECT_TRUE(std::regex_search(model, std::regex("<SendType>.*<YourMessageId>.*<Message>")));
    EXPECT_EQ(action(), "\"" + kNs + "ITavrikWebservice/PtpSms\"");
}

TEST_F(FormActionsTest, ASendThatFailsOrHoldsNoResultLeavesTheBox) {
    for (const char* button : {"GroupSms", "PtpSms"}) {
        // The text ends in CR LF, so that even a lost or doubled line break would be noticed.
        form.output().setText(QStringLiteral("before\r\n"));
        server.enqueue(fault("Panel is blocked"));
        server.enqueue(reply(button, ""));
        click(button);
        click(button);
        EXPECT_EQ(box(), QStringLiteral("before\r\n")) << button;
    }
    // Two failures for each of two buttons. Even indexes hold the fault, odd ones the missing
    // result.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], QStringLiteral("Panel is blocked."));
    EXPECT_EQ(errors[1], QStringLiteral("The service's answer holds no result."));
    EXPECT_EQ(errors[3], errors[1]);
}

TEST_F(FormActionsTest, GetSmsDeliveryListsTheStatesOfTheTwoFixedIds) {
    form.output().setText(QStringLiteral("old"));
    // The second state arrives in lower case and is shown in mixed case, so state names are
    // matched without regard to case and shown in the contract's own spelling.
    server.enqueue(reply("GetSmsDelivery",
                         "<GetSmsDeliveryResult><SmsStatus>Sent</SmsStatus>"
                         "<SmsStatus>notdeliverddelay</SmsStatus></GetSmsDeliveryResult>"));
    click("GetSmsDelivery");
    EXPECT_EQ(box(), QStringLiteral("result : Sent\r\n\r\nresult : NotDeliverdDelay\r\n\r\n"));
    EXPECT_EQ(element(requestBody(), "tavIds"), "<long>142337255</long><long>142337256</long>");

    // An empty result is a valid list with no entries, so it empties the box. Without the result
    // element the call fails and the old text stays, which shows that this action writes the box
    // after the answer is in.
    server.enqueue(reply("GetSmsDelivery", "<GetSmsDeliveryResult/>"));
    click("GetSmsDelivery");
    EXPECT_EQ(box(), QString());

    form.output().setText(QStringLiteral("old"));
    server.enqueue(reply("GetSmsDelivery", ""));  // no result element: the call fails
    click("GetSmsDelivery");
    EXPECT_EQ(box(), QStringLiteral("old"));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FormActionsTest, GetSmsDeliveryWithClientIdShowsStateAndFullId) {
    server.enqueue(reply("GetSmsDeliveryWithClientId",
                         "<GetSmsDeliveryWithClientIdResult><SmsStatus>NotDeliverdDelay</SmsStatus>"
                         "<TavrikId>4294967296</TavrikId></GetSmsDeliveryWithClientIdResult>"));
    click("GetSmsDeliveryWithClientId");
    EXPECT_EQ(box(), QStringLiteral("status : NotDeliverdDelay   id : 4294967296"));
    // The fixed id 3 is also the first of the two that PtpSms sends.
    EXPECT_EQ(element(requestBody(), "yourId"), "3");

    // No result record, a misspelt state, a fault: the previous text stands.
    server.enqueue(reply("GetSmsDeliveryWithClientId", ""));
    server.enqueue(reply("GetSmsDeliveryWithClientId",
                         "<GetSmsDeliveryWithClientIdResult><SmsStatus>NotDeliveredDelay</SmsStatus>"
                         "</GetSmsDeliveryWithClientIdResult>"));
    server.enqueue(fault("Not found"));
    // The three replies are used up in order, one per click, and errors fills in the same order.
    for (int i = 0; i < 3; ++i) click("GetSmsDeliveryWithClientId");
    EXPECT_EQ(box(), QStringLiteral("status : NotDeliverdDelay   id : 4294967296"));
    // The error at index 1, for the misspelt state, is counted but its wording is left open.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], QStringLiteral("The service's answer holds no result."));
    EXPECT_EQ(errors[2], QStringLiteral("Not found."));
}

TEST_F(FormActionsTest, GetReceiveSmsListsTheTextsOfTheReceivedMessages) {
    form.output().setText(QStringLiteral("old"));
    // Four records: a full one, one without a text, a nil one and one with nothing but a text. The
    // nil record keeps its place in the list as a fixed phrase.
    server.enqueue(reply("GetReceiveSms",
                         "<GetReceiveSmsResult>"
                         "<GetReceiveSmsModel><Message>\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85</Message>"
                         "<SenderNumber>989120000001</SenderNumber><ReceiveNumber>3000</ReceiveNumber><Id>7</Id>"
                         "<ReceiveDate>2024-05-01T10:00:00</ReceiveDate><IsRelayed>false</IsRelayed>"
                         "</GetReceiveSmsModel>"
                         "<GetReceiveSmsModel><Id>8</Id></GetReceiveSmsModel>"
                         "<GetReceiveSmsModel i:nil=\"true\"/>"
                         "<GetReceiveSmsModel><Message>two</Message></GetReceiveSmsModel>"
                         "</GetReceiveSmsResult>"));
    click("GetReceiveSms");
    EXPECT_TRUE(errors.empty());
    // A text is followed by two line breaks. The record without a text adds a single one, because
    // what stands before it already ends in CR LF. That is why three breaks in a row follow the
    // first message.
    EXPECT_EQ(box(), QStringLiteral("\u0633\u0644\u0627\u0645\r\n\r\n\r\n(no message record)\r\n\r\ntwo\r\n\r\n"));
    const std::string body = requestBody();
    // Both dates are sent as nil elements, not left out.
    EXPECT_TRUE(std::regex_search(body, std::regex("<startDate [^>]*nil=\"true\"[^>]*/><endDate [^>]*nil=\"true\"")))
        << body;

    // A missing result leaves the list standing, while the empty result further down clears it.
    server.enqueue(reply("GetReceiveSms", ""));
    click("GetReceiveSms");
    EXPECT_EQ(box(), QStringLiteral("\u0633\u0644\u0627\u0645\r\n\r\n\r\n(no message record)\r\n\r\ntwo\r\n\r\n"));
    EXPECT_EQ(errors.size(), 1u);

    server.enqueue(reply("GetReceiveSms", "<GetReceiveSmsResult/>"));
    click("GetReceiveSms");
    EXPECT_EQ(box(), QString());
}

TEST_F(FormActionsTest, ResetReceiveSmsVisitedStatusShowsMinusOneOrZeroAfterClearing) {
    form.output().setText(QStringLiteral("old"));
    server.enqueue(reply("ResetReceiveSmsVisitedStatus",
                         "<ResetReceiveSmsVisitedStatusResult>true</ResetReceiveSmsVisitedStatusResult>"));
    click("ResetReceiveSmsVisitedStatus");
    EXPECT_EQ(box(), QStringLiteral("-1"));
    EXPECT_TRUE(
        std::regex_search(requestBody(), std::regex("<startDate [^>]*nil=\"true\"[^>]*/><endDate [^>]*nil=\"true\"")));

    server.enqueue(reply("ResetReceiveSmsVisitedStatus",
                         "<ResetReceiveSmsVisitedStatusResult>false</ResetReceiveSmsVisitedStatusResult>"));
    click("ResetReceiveSmsVisitedStatus");
    EXPECT_EQ(box(), QStringLiteral("0"));

    // The box holds 0 at this point, so the empty text after the fault can only come from the
    // clearing.
    server.enqueue(fault("Denied"));
    click("ResetReceiveSmsVisitedStatus");
    EXPECT_EQ(box(), QString());  // cleared before the call
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("Denied."));
}

TEST_F(FormActionsTest, GetSenderNumbersListsTheNumbersAsTheyCame) {
    struct Case {
        const char* result;
        QString shown;
    };
    // In the second row the first number already ends in CR LF, so one more break completes the
    // blank line and it looks like a number without an ending. The character references are
    // needed, since an XML parser turns a literal CR LF into a single LF. Spaces around a number
    // stay.
    const Case cases[] = {
        {"<string>100</string><string>200</string>", QStringLiteral("100\r\n\r\n200\r\n\r\n")},
        {"<string>100&#13;&#10;</string><string> 200 </string>", QStringLiteral("100\r\n\r\n 200 \r\n\r\n")},
        {"", QString()},
    };
    for (const Case& c : cases) {
        form.output().setText(QStringLiteral("old"));
        server.enqueue(reply("GetSenderNumbers",
                             std::string("<GetSenderNumbersResult>") + c.result + "</GetSenderNumbersResult>"));
        click("GetSenderNumbers");
        EXPECT_EQ(box(), c.shown) << c.result;
    }

    form.output().setText(QStringLiteral("old"));
    server.enqueue(reply("GetSenderNumbers", ""));
    click("GetSenderNumbers");
    EXPECT_EQ(box(), QString());  // cleared before the call
    // An empty list also leaves the box empty; the recorded error is what tells the two apart.
    EXPECT_EQ(errors.size(), 1u);
}

// One row: the zone and region in force, the date as the service sends it and the text the box
// must show.
struct ExpiryCase {
    const char* zone;
    const char* locale;
    const char* answer;
    const char* shown;
};

TEST_F(FormActionsTest, GetPanelExpireDateShowsTheLocalTimeTheRegionsWay) {
    // An answer in UTC is moved to the zone: 10:00 is 13:30 in Tehran, and 6:00 in New York in
    // May. An answer without an offset is read as UTC, as the second row shows. Exactly midnight
    // in local time shows the date alone: 20:30 UTC on 30 April is 00:00 on 1 May in Tehran.
    // Fractions of a second are cut, not rounded, so 09.999 shows as 09.
    const ExpiryCase cases[] = {
        {"Asia/Tehran", "de_DE", "2024-05-01T10:00:00Z", "01.05.24 13:30:00"},
        {"Asia/Tehran", "en_US", "2024-05-01T10:00:00", "5/1/24 1:30:00 PM"},
        {"Asia/Tehran", "fa_IR", "2024-05-01T10:00:00+03:30", "2024/5/1 10:00:00"},
        {"Asia/Tehran", "fa_IR", "2024-05-01T00:00:00+03:30", "2024/5/1"},
        {"Asia/Tehran", "en_US", "2024-04-30T20:30:00Z", "5/1/24"},
        {"America/New_York", "en_US", "2024-05-01T10:00:00Z", "5/1/24 6:00:00 AM"},
        {"America/New_York", "de_DE", "2024-05-01T04:00:00Z", "01.05.24"},
        {"America/New_York", "de_DE", "2024-01-15T08:05:09.999-05:00", "15.01.24 08:05:09"},
        {"America/New_York", "fa_IR", "2024-12-31T23:59:59-05:00", "2024/12/31 23:59:59"},
    };
    for (const auto& c : cases) {
        const tavrik::ScopedTimeZone zone(std::make_shared<tavrik::NamedTimeZone>(c.zone));
        // The region is part of the settings a form is built with, so each row needs a form of its
        // own. The scoped zone is declared first and thus outlasts it.
        TForm1 regional(settingsFor(server, c.locale));
        server.enqueue(reply("GetPanelExpireDate",
                             std::string("<GetPanelExpireDateResult>") + c.answer + "</GetPanelExpireDateResult>"));
        regional.findChild<QPushButton*>("GetPanelExpireDate")->click();
        EXPECT_EQ(regional.output().text(), QString::fromUtf8(c.shown)) << c.zone << ' ' << c.locale << ' ' << c.answer;
    }
}

TEST_F(FormActionsTest, GetPanelExpireDateWithoutADateOrWithAnErrorClearsTheBox) {
    server.enqueue(reply("GetPanelExpireDate", "<GetPanelExpireDateResult i:nil=\"true\"/>"));
    click("GetPanelExpireDate");
    EXPECT_EQ(box(), QStringLiteral("No expiry date"));
    // Here a missing result element means the same as a nil one, while for the sends and the lists
    // it is an error.
    server.enqueue(reply("GetPanelExpireDate", ""));
    click("GetPanelExpireDate");
    EXPECT_EQ(box(), QStringLiteral("No expiry date"));
    EXPECT_TRUE(errors.empty());

    // A date that is no date fails when it is turned into local time.
    server.enqueue(
        reply("GetPanelExpireDate", "<GetPanelExpireDateResult>2024-13-01T00:00:00Z</GetPanelExpireDateResult>"));
    click("GetPanelExpireDate");
    // The month is 13. The box held "No expiry date" before, so the empty text shows that it was
    // cleared although no date could be shown.
    EXPECT_EQ(box(), QString());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("is not a valid date and time"))) << errors[0].toStdString();

    form.output().setText(QStringLiteral("old"));
    server.enqueue(fault("Expired"));
    click("GetPanelExpireDate");
    EXPECT_EQ(box(), QString());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], QStringLiteral("Expired."));
}

// Input as the window system hands it to the window: made here, posted from
// any thread.
std::vector<QEvent*> clickOn(QWidget& form, const char* button) {
    auto* target = form.findChild<QPushButton*>(button);
    // The events go to the window, not to the button, so the button's centre is mapped to the form
    // first and from there to the screen.
    const QPointF at = target->mapTo(&form, target->rect().center());
    const QPointF global = form.windowHandle()->mapToGlobal(at.toPoint());
    // The second button argument is the state after the event: the left button is held after the
    // press and no longer after the release.
    return {new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier),
            new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier)};
}

std::vector<QEvent*> keyStroke(const QString& letter) {
    // Works for the letters A to Z, whose key codes follow one another: X lies 23 places after A,
    // so "x" gives Qt::Key_X. The string must not be empty.
    const int key = Qt::Key_A + (letter[0].toUpper().unicode() - u'A');
    return {new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, letter),
            new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, letter)};
}

void post(QWidget& form, const std::vector<QEvent*>& events) {
    // postEvent takes ownership of an event and deletes it after delivery, so the events must come
    // from new and a vector of them can be posted once.
    for (QEvent* event : events) QCoreApplication::postEvent(form.windowHandle(), event);
}

TEST_F(FormActionsTest, ClicksAndKeysMadeWhileACallBlocksAreDroppedNotReplayed) {
    form.show();
    // Keys reach the focused field while the window is active, so the test waits for that before
    // it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.findChild<QLineEdit*>("EditUsername")->setFocus();
    // The answer's last ten bytes come 50 ms apart.
    const ScriptedReply answer = reply("GroupSms", "<GroupSmsResult><TavIds><long>1</long></TavIds></GroupSmsResult>");
    // Ten bytes at 50 ms each keep the call open for about half a second, time enough to post the
    // input. The declared length covers the whole body, so the client goes on waiting for the slow
    // part.
    const std::size_t slowPart = answer.body.size() - 10;
    server.enqueue(ScriptedReply::drip("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                                           std::to_string(answer.body.size()) + "\r\n\r\n" +
                                           answer.body.substr(0, slowPart),
                                       answer.body.substr(slowPart), std::chrono::milliseconds(50)));

    // A key for the focused field, three more clicks on GroupSms and one on
    // GetCredit, made once the request is on its way and the window blocks
    // for the answer. (A click focuses its button, so the key comes first.)
    std::vector<QEvent*> impatient = keyStroke(QStringLiteral("x"));
    // clickOn makes new events in each round, as an event that has been posted cannot be used
    // again.
    for (int i = 0; i < 3; ++i)
        for (QEvent* event : clickOn(form, "GroupSms")) impatient.push_back(event);
    for (QEvent* event : clickOn(form, "GetCredit")) impatient.push_back(event);
    // This needs a second thread, because the click below does not return until the answer is in.
    // The wait for the request, at most 500 rounds of 10 ms or five seconds, makes sure that the
    // input falls within the blocked call.
    std::thread user([&] {
        for (int i = 0; i < 500 && server.requestCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        post(form, impatient);
    });
    click("GroupSms");
    // The thread uses local variables by reference and must have finished posting before the
    // checks.
    user.join();
    // Gives the event loop time to deliver whatever was not dropped. A replayed click would send
    // another request and break the count of one.
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(form.findChild<QLineEdit*>("EditUsername")->text(), QString());
    EXPECT_EQ(box(), qstr(SendSmsStatusHandling("Successful")) + "\r\nIds : 1\r\n\r\n");

    // Input made once the call has returned is handled as ever.
    server.enqueue(reply("GroupSms", "<GroupSmsResult><TavIds><long>2</long></TavIds></GroupSmsResult>"));
    // The key goes first again, while the text field still has the focus: the click made by the
    // test's own call did not move it.
    post(form, keyStroke(QStringLiteral("y")));
    post(form, clickOn(form, "GroupSms"));
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 2u);
    // The field holds y alone, so the earlier x was dropped and not merely delayed.
    EXPECT_EQ(form.findChild<QLineEdit*>("EditUsername")->text(), QStringLiteral("y"));
    EXPECT_EQ(box(), qstr(SendSmsStatusHandling("Successful")) + "\r\nIds : 2\r\n\r\n");
    EXPECT_TRUE(errors.empty());
}

}  // namespace
