// Scenarios on demand: recipient numbers and account settings that make each
// send verdict happen and each delivery state appear.
#include "manual_clock.h"
#include "provider/recipient_number.h"
#include "provider/scenarios.h"
#include "provider/sms_provider.h"
#include "test_accounts.h"
#include "time/date_time_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;
using namespace std::chrono_literals;

namespace {

// The text fits one part, so each recipient costs one credit; the credit figures below rest on
// that. The sender number is the one that the sender_disabled case switches off.
SendRequest sendTo(std::vector<std::string> numbers) {
    SendRequest request;
    request.senderNumber = "10001370";
    request.numbers = std::move(numbers);
    request.messages = std::vector<std::string>{"hello"};
    return request;
}

// The tables are the registry that the README documents: every literal but
// Successful once among the verdicts, every state once among the deliveries,
// and each number a mobile number in national form, used once.
TEST(ScenarioTables, CoverEveryLiteralOnceWithMobileNumbers) {
    // Both loops insert into the same set of numbers, so a number that stands in both tables fails
    // as surely as one repeated within a table.
    std::set<std::string_view> numbers, verdicts, states;
    for (const auto& scenario : verdictScenarios()) {
        // Equality with the input proves two things at once: the number passes as a mobile number,
        // and it is already in national form, without the 0 or +98 that the tests below put before
        // it.
        EXPECT_EQ(normalizeMobileNumber(scenario.nationalNumber), std::string(scenario.nationalNumber));
        EXPECT_TRUE(numbers.insert(scenario.nationalNumber).second) << scenario.nationalNumber;
        EXPECT_TRUE(verdicts.insert(literalName(scenario.verdict)).second) << literalName(scenario.verdict);
        EXPECT_FALSE(scenario.explanation.empty());
    }
    for (const auto& scenario : deliveryScenarios()) {
        EXPECT_EQ(normalizeMobileNumber(scenario.nationalNumber), std::string(scenario.nationalNumber));
        EXPECT_TRUE(numbers.insert(scenario.nationalNumber).second) << scenario.nationalNumber;
        EXPECT_TRUE(states.insert(literalName(scenario.settlesIn)).second) << literalName(scenario.settlesIn);
    }
    // A repeated name has already failed at its insert, so the sizes catch an entry that was
    // dropped or added. A new literal needs a table row and a new count here.
    EXPECT_EQ(verdicts.size(), 14u);
    EXPECT_EQ(verdicts.count("Successful"), 0u);
    EXPECT_EQ(states.size(), 18u);
}

// The clock, account and provider are made anew for each scenario, so every send starts from 100
// credits and an earlier charge cannot blur a later one.
TEST(VerdictNumbers, RefuseTheWholeRequestOrWarnAndCharge) {
    for (const auto& scenario : verdictScenarios()) {
        SCOPED_TRACE(literalName(scenario.verdict));
        ManualClock clock;
        const Account account = testAccount("alice", 100);
        SmsProvider provider({account}, clock);
        // The scenario number among ordinary ones, written with a prefix.
        const SendResult result = provider.send(
            loginOf(account), sendTo({"09121234567", "0" + std::string(scenario.nationalNumber), "09351234567"}));
        // Comparing names instead of enum values makes a failure print the verdict in words.
        EXPECT_EQ(literalName(result.status), literalName(scenario.verdict));
        EXPECT_EQ(result.explanation, scenario.explanation);
        // A warning still accepts the request: all three recipients are charged, 100 - 3 = 97, and
        // each gets an identifier. Index 1 is the scenario number, the middle one of the three.
        // Its message is still queued because the clock has not moved since the send. Any other
        // verdict in the table refuses the two ordinary recipients as well and leaves the credit
        // at 100.
        if (scenario.verdict == SmsReturn::Warning) {
            EXPECT_EQ(result.tavIds.size(), 3u);
            EXPECT_EQ(provider.credit(loginOf(account)), 97);
            EXPECT_EQ(provider.deliveryStates(loginOf(account), {result.tavIds[1]}),
                      std::vector<SmsStatus>{SmsStatus::InQueue});
        } else {
            EXPECT_TRUE(result.tavIds.empty());
            EXPECT_EQ(provider.credit(loginOf(account)), 100);
        }
    }
}

// Had the warning won, both recipients would have been charged and 98 credits left. The full 100
// shows that the refusal decides the charge as well as the status.
TEST(VerdictNumbers, ARefusalOutranksAWarningWhateverTheOrder) {
    ManualClock clock;
    const Account account = testAccount("alice", 100);
    SmsProvider provider({account}, clock);
    EXPECT_EQ(provider.send(loginOf(account), sendTo({"09990000012", "09990000004"})).status, SmsReturn::Filtered);
    EXPECT_EQ(provider.credit(loginOf(account)), 100);
}

// One row of the table. The change function receives the clock's local hour so that a row can
// place its forbidden hours around the moment of the send, whatever the time zone.
struct SettingCase {
    const char* name;
    std::function<void(Account&, int localHour)> change;
    SmsReturn expected;
};

// GoogleTest finds this function by its name and argument type and prints the case name in place
// of the raw bytes of the struct.
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class AccountSettings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(AccountSettings, GiveTheAccountWideVerdicts) {
    ManualClock clock;
    Account account = testAccount("alice", 100);
    // The account is changed before the provider is built from it, so the settings are in force
    // for the first send.
    GetParam().change(account, localHour(clock.now()));
    SmsProvider provider({account}, clock);
    const SendResult result = provider.send(loginOf(account), sendTo({"09121234567"}));
    EXPECT_EQ(literalName(result.status), literalName(GetParam().expected));
    // One recipient and one part cost 1, so an accepted send leaves 99.
    EXPECT_EQ(provider.credit(loginOf(account)), GetParam().expected == SmsReturn::Successful ? 99 : 100);
}

// The last argument turns the case name into part of the test name, so each name must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountSettings,
    ::testing::Values(
        SettingCase{"site_updating", [](Account& a, int) { a.siteUpdating = true; }, SmsReturn::SiteUpdating},
        SettingCase{"panel_blocked", [](Account& a, int) { a.panelBlocked = true; }, SmsReturn::PanelIsBlocked},
        SettingCase{"site_updating_before_panel_blocked",
                    [](Account& a, int) { a.siteUpdating = a.panelBlocked = true; }, SmsReturn::SiteUpdating},
        SettingCase{"sender_disabled", [](Account& a, int) { a.disabledSenderNumbers = {"10001370"}; },
                    SmsReturn::PrivateNumberIsDisable},
        SettingCase{"other_sender_disabled", [](Account& a, int) { a.disabledSenderNumbers = {"30001370"}; },
                    SmsReturn::Successful},
        SettingCase{"forbidden_all_day",
                    [](Account& a, int) {
                        a.forbiddenHours = ForbiddenHours{0, 24};
                    },
                    SmsReturn::ForbiddenHours},
        SettingCase{"forbidden_this_hour",
                    [](Account& a, int hour) {
                        // The end hour is not itself forbidden. At 23 this gives 23 to 24, so 24
                        // has to be accepted as an end.
                        a.forbiddenHours = ForbiddenHours{hour, hour + 1};
                    },
                    SmsReturn::ForbiddenHours},
        SettingCase{"forbidden_across_midnight_from_this_hour",
                    [](Account& a, int hour) {
                        // A start later than the end means that the span runs over midnight. At 14
                        // this is 14 to 13, which forbids every hour except 13; only at hour 0
                        // does it stay within one day, as 0 to 23.
                        a.forbiddenHours = ForbiddenHours{hour, (hour + 23) % 24};
                    },
                    SmsReturn::ForbiddenHours},
        SettingCase{"forbidden_other_hours",
                    [](Account& a, int hour) {
                        // Only the next hour is forbidden, so the send goes through. The
                        // remainders keep both ends within 0 to 23: at 22 the span is 23 to 0, and
                        // at 23 it is 0 to 1.
                        a.forbiddenHours = ForbiddenHours{(hour + 1) % 24, (hour + 2) % 24};
                    },
                    SmsReturn::Successful}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeliveryNumbers, SettleInTheirStateAfterTheSettleTime) {
    ManualClock clock;
    const Account account = testAccount("alice", 100);
    // The settle time is given explicitly, so the clock steps below do not depend on the default.
    SmsProvider provider({account}, clock, ProviderSettings{2min});
    std::vector<std::string> numbers;
    for (const auto& scenario : deliveryScenarios()) numbers.push_back("+98" + std::string(scenario.nationalNumber));
    const SendResult sent = provider.send(loginOf(account), sendTo(numbers));
    // This must stop the test: a refused send returns no identifiers, and the loops below would
    // then have nothing to check.
    ASSERT_EQ(sent.status, SmsReturn::Successful);

    // One millisecond before the settle time all messages are still queued. The next step reaches
    // exactly two minutes, so the state must change at the limit and not just after it.
    clock.advance(2min - 1ms);
    for (const auto state : provider.deliveryStates(loginOf(account), sent.tavIds))
        EXPECT_EQ(literalName(state), "InQueue");
    clock.advance(1ms);
    const auto states = provider.deliveryStates(loginOf(account), sent.tavIds);
    // Identifiers and states come back in the order of the recipients, which is the order of the
    // table, so one index serves all three.
    for (std::size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(literalName(states[i]), literalName(deliveryScenarios()[i].settlesIn)) << numbers[i];
}

// The first two numbers differ only in the last digit, which therefore decides between their
// states. The third also ends in 0 yet settles differently, so the last digit is not the whole
// rule.
TEST(DeliveryNumbers, OrdinaryNumbersKeepTheirOldRule) {
    EXPECT_EQ(finalDeliveryState("9121234567"), SmsStatus::Sent);
    EXPECT_EQ(finalDeliveryState("9121234560"), SmsStatus::NotDeliverdBlackList);
    EXPECT_EQ(finalDeliveryState("9991000010"), SmsStatus::NotDeliverdNoViber);
}

}  // namespace
