// Every send verdict and every delivery state, provoked through the
// sandbox's scenario numbers and account settings and seen in the window.
#include "provider/scenarios.h"
#include "window_harness.h"

#include <functional>
#include <set>
#include <vector>

namespace {

using namespace tavrik::e2e;

// One verdict with the setup that provokes it. Fields left out keep the demo login, sender and two
// recipients. Initialisers go by position, so a row that changes only the recipients still has to
// spell out the login and the sender before them.
struct VerdictCase {
    const char* verdict;
    // What the account needs (on top of the demo account) and what the
    // user types, before the send buttons are clicked.
    std::function<void(sandbox::Account&)> account;
    QString username = TAVRIK_SANDBOX_DEMO_USERNAME, password = TAVRIK_SANDBOX_DEMO_PASSWORD;
    QString sender = "10001370", recipients = "09121234567,09351234567";
};

// GoogleTest finds this overload by the argument's type and prints the verdict's name for a case
// instead of its raw bytes.
void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.verdict; }

sandbox::Account accountFor(const VerdictCase& c) {
    // Starts from a fresh demo account at each call. The fixture calls this for the sandbox and
    // the test calls it again for the expected credit, so a row's function must make the same
    // change each time.
    sandbox::Account account = sandbox::demoAccount();
    // Calling an empty std::function throws, and rows without account changes leave it empty.
    if (c.account) c.account(account);
    return account;
}

class WindowVerdicts : public WindowAgainstSandbox, public ::testing::WithParamInterface<VerdictCase> {
protected:
    // GoogleTest sets the parameter before it builds the fixture, so GetParam() already works
    // here, in time for the sandbox to start with the row's account.
    WindowVerdicts() : WindowAgainstSandbox({accountFor(GetParam())}) {}
};

// Both send buttons show the verdict's Persian sentence; the identifiers
// follow only when the send went out, and only then is it charged.
TEST_P(WindowVerdicts, BothSendButtonsShowTheVerdictsSentence) {
    const VerdictCase& c = GetParam();
    const std::string sentence = SendSmsStatusHandling(c.verdict);
    // Expected and shown text both come from SendSmsStatusHandling. If it did not know the
    // verdict, both would be the same fallback sentence and the comparisons below would prove
    // nothing.
    ASSERT_NE(sentence, SendSmsStatusHandling("no such verdict"));
    const bool sends = std::string(c.verdict) == "Successful" || std::string(c.verdict) == "Warning";
    type("EditUsername", c.username);
    type("EditPassword", c.password);
    type("EditSnderNumber", c.sender);
    type("EditTestNumber", c.recipients);

    const QString group = click("GroupSms");
    const QString ptp = click("PtpSms");
    const QString shown = QString::fromStdString(sentence) + "\r\nIds : ";
    // Identifiers run on from send to send: the group send takes 255 and 256 at the end, the
    // PtpSms send 257 and 258. A refused send leaves nothing after the label.
    EXPECT_EQ(group, shown + (sends ? "142337255\r\n\r\n142337256\r\n\r\n" : "")) << group.toStdString();
    EXPECT_EQ(ptp, shown + (sends ? "142337257\r\n\r\n142337258\r\n\r\n" : "")) << ptp.toStdString();
    // A refusal comes back as a verdict in the output box and not as an error, so this holds for
    // the refused rows too.
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();

    // The row with a wrong password could not read its credit, so the demo login is typed again
    // first.
    type("EditUsername", TAVRIK_SANDBOX_DEMO_USERNAME);
    type("EditPassword", TAVRIK_SANDBOX_DEMO_PASSWORD);
    const int credit = accountFor(c).credit;
    // Two sends to two recipients each cost 4, so a credit of 10000 becomes 9996. In the
    // InsufficientCredit row it stays at 1.
    EXPECT_EQ(click("GetCredit"), QString::number(sends ? credit - 4 : credit));
}

const std::vector<VerdictCase>& verdictCases() {
    // Built once and shared, so the parameterised suite and the coverage test below look at the
    // same rows.
    static const std::vector<VerdictCase> cases{
        VerdictCase{"Successful", {}},
        VerdictCase{"UnknownError",
                    {},
                    TAVRIK_SANDBOX_DEMO_USERNAME,
                    TAVRIK_SANDBOX_DEMO_PASSWORD,
                    "10001370",
                    "09121234567,09990000001"},
        VerdictCase{"InsufficientCredit", [](sandbox::Account& a) { a.credit = 1; }},
        VerdictCase{"ForbiddenHours",
                    [](sandbox::Account& a) {
                        // The whole day from 0 to 24, so the row does not depend on the hour at
                        // which the test runs.
                        a.forbiddenHours = sandbox::ForbiddenHours{0, 24};
                    }},
        VerdictCase{"Filtered",
                    {},
                    TAVRIK_SANDBOX_DEMO_USERNAME,
                    TAVRIK_SANDBOX_DEMO_PASSWORD,
                    "10001370",
                    "09990000004,09121234567"},
        VerdictCase{"NoFilters",
                    {},
                    TAVRIK_SANDBOX_DEMO_USERNAME,
                    TAVRIK_SANDBOX_DEMO_PASSWORD,
                    "10001370",
                    "09121234567,09990000005"},
        VerdictCase{"PrivateNumberIsDisable", [](sandbox::Account& a) { a.disabledSenderNumbers = {"30001370"}; },
                    TAVRIK_SANDBOX_DEMO_USERNAME, TAVRIK_SANDBOX_DEMO_PASSWORD, "30001370"},
        VerdictCase{"ArgumentIsNullOrIncorrect", {}, TAVRIK_SANDBOX_DEMO_USERNAME, "not-the-password"},
        VerdictCase{"MessageBodyIsNullOrEmpty",
                    {},
                    TAVRIK_SANDBOX_DEMO_USERNAME,
                    TAVRIK_SANDBOX_DEMO_PASSWORD,
                    "10001370",
                    "09121234567,09990000008"},
        VerdictCase{
            "PrivateNumberIsIncorrect", {}, TAVRIK_SANDBOX_DEMO_USERNAME, TAVRIK_SANDBOX_DEMO_PASSWORD, "10009999"},
        VerdictCase{"ReceptionNumberIsIncorrect",
                    {},
                    TAVRIK_SANDBOX_DEMO_USERNAME,
                    TAVRIK_SANDBOX_DEMO_PASSWORD,
                    "10001370",
                    "09121234567,12345"},
        VerdictCase{"SentTypeIsIncorrect",
                    {},
                    TAVRIK_SANDBOX_DEMO_USERNAME,
                    TAVRIK_SANDBOX_DEMO_PASSWORD,
                    "10001370",
                    "09990000011,09121234567"},
        VerdictCase{"Warning",
                    {},
                    TAVRIK_SANDBOX_DEMO_USERNAME,
                    TAVRIK_SANDBOX_DEMO_PASSWORD,
                    "10001370",
                    "09121234567,09990000012"},
        VerdictCase{"PanelIsBlocked", [](sandbox::Account& a) { a.panelBlocked = true; }},
        VerdictCase{"SiteUpdating", [](sandbox::Account& a) { a.siteUpdating = true; }}};
    return cases;
}

// The verdict becomes the last part of the test's name, so it has to be unique in the table and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryVerdict, WindowVerdicts, ::testing::ValuesIn(verdictCases()),
                         [](const auto& info) { return std::string(info.param.verdict); });

// The table above has a case for every verdict literal.
TEST(WindowVerdictCases, CoverEveryVerdict) {
    std::set<std::string> covered;
    // insert() gives false for a name already in the set, so a verdict listed twice fails here.
    for (const auto& c : verdictCases()) EXPECT_TRUE(covered.insert(c.verdict).second) << c.verdict;
    // The loop casts each number from 0 up to SiteUpdating, so the enumerators must be consecutive
    // and SiteUpdating must stay the last one.
    for (int i = 0; i <= static_cast<int>(sandbox::SmsReturn::SiteUpdating); ++i)
        EXPECT_EQ(covered.count(std::string(sandbox::literalName(static_cast<sandbox::SmsReturn>(i)))), 1u)
            << sandbox::literalName(static_cast<sandbox::SmsReturn>(i));
}

// A pair of delivery scenario numbers per run: the window's fixed delivery
// query asks for the first send's two identifiers, and its client-id query
// for the PtpSms message to the first number.
class WindowDeliveries : public WindowAgainstSandbox, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WindowDeliveries, EachStateAppearsAfterTheMessageSettles) {
    const auto scenarios = sandbox::deliveryScenarios();
    // Run 0 takes scenarios 0 and 1, run 1 takes 2 and 3, and so on.
    const auto& first = scenarios[2 * GetParam()];
    const auto& second = scenarios[2 * GetParam() + 1];
    // The scenario's number has no leading zero, so one is put before each. The digits are passed
    // by pointer and length and need no terminator.
    type("EditTestNumber", "0" + QString::fromUtf8(first.nationalNumber.data(), first.nationalNumber.size()) + ",0" +
                               QString::fromUtf8(second.nationalNumber.data(), second.nationalNumber.size()));
    // The group send must come first: the delivery query asks for the first two identifiers, and
    // the client-id query expects the PtpSms message to have the third.
    click("GroupSms");
    click("PtpSms");
    // Before the clock moves, both messages are still queued, whatever state they will settle in.
    EXPECT_EQ(click("GetSmsDelivery"), "result : InQueue\r\n\r\nresult : InQueue\r\n\r\n");
    EXPECT_EQ(click("GetSmsDeliveryWithClientId"), "status : InQueue   id : 142337257");

    sandbox_.clock().advance(1min);
    const auto name = [](sandbox::SmsStatus state) {
        return QString::fromStdString(std::string(sandbox::literalName(state)));
    };
    EXPECT_EQ(click("GetSmsDelivery"),
              "result : " + name(first.settlesIn) + "\r\n\r\nresult : " + name(second.settlesIn) + "\r\n\r\n");
    // This query covers only the message to the first number, so the second scenario's state plays
    // no part.
    EXPECT_EQ(click("GetSmsDeliveryWithClientId"), "status : " + name(first.settlesIn) + "   id : 142337257");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryState, WindowDeliveries,
                         ::testing::Range<std::size_t>(0, (sandbox::deliveryScenarios().size() + 1) / 2),
                         [](const auto& info) {
                             const auto scenarios = sandbox::deliveryScenarios();
                             // Each run is named after the states it shows, joined by an
                             // underscore.
                             std::string name(sandbox::literalName(scenarios[2 * info.param].settlesIn));
                             if (2 * info.param + 1 < scenarios.size())
                                 name +=
                                     "_" + std::string(sandbox::literalName(scenarios[2 * info.param + 1].settlesIn));
                             return name;
                         });

}  // namespace
