// Verdicts and charging of GroupSms and PtpSms.
#include "manual_clock.h"
#include "provider/sms_provider.h"
#include "test_accounts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tavrik::sandbox;
using namespace tavrik::sandbox::testing;

namespace {

// A request that succeeds as it stands and costs 2: two recipients, one part each. The refusal
// cases start from it and spoil one thing, so the verdict can be traced to that change.
SendRequest groupRequest() {
    SendRequest request;
    request.senderNumber = "10001370";
    request.numbers = std::vector<std::string>{"09121234567", "+989351234567"};
    request.sendType = "Normal";
    request.messages = std::vector<std::string>{"hello"};
    return request;
}

// Here text i goes to number i, so there are as many texts and client identifiers as the two
// inherited recipients. A case that changes the length of one list has to keep the others in mind.
SendRequest ptpRequest() {
    SendRequest request = groupRequest();
    request.pointToPoint = true;
    request.messages = std::vector<std::string>{"first", "second"};
    request.yourMessageIds = std::vector<std::int64_t>{3, 2};
    return request;
}

// One row of the table. The change function edits the login and the request in place; one that
// does nothing tests the valid request itself.
struct VerdictCase {
    const char* name;
    std::function<void(Credentials&, SendRequest&)> change;
    SmsReturn expected;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class SendVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(SendVerdicts, GiveTheirLiteralAndChargeNothingOnRefusal) {
    const auto& param = GetParam();
    ManualClock clock;
    const Account account = testAccount("alice", 100);
    SmsProvider provider({account}, clock);
    Credentials login = loginOf(account);
    // The case name chooses the starting request: a name that begins with ptp gets the
    // point-to-point one, any other name the group one. Renaming a case can therefore change what
    // it tests.
    SendRequest request = std::string(param.name).rfind("ptp", 0) == 0 ? ptpRequest() : groupRequest();
    // Only the copy of the login is changed, so the credit can still be read below with the right
    // credentials after a case has spoiled them.
    param.change(login, request);

    const SendResult result = provider.send(login, request);

    EXPECT_EQ(literalName(result.status), literalName(param.expected));
    // Accepted sends are checked for their status alone; what they cost is covered by the
    // SendCharging tests.
    if (param.expected != SmsReturn::Successful) {
        EXPECT_TRUE(result.tavIds.empty());
        EXPECT_FALSE(result.explanation.empty());
        EXPECT_EQ(provider.credit(loginOf(account)), 100);
    }
}

// One character more than the 160 that a single GSM 7-bit message holds, so it takes two parts.
const std::string longAscii(161, 'a');
// Persian letters are outside the GSM 7-bit alphabet, so the text is counted in UCS-2. Its four
// letters take 8 bytes in UTF-8 but fit one part.
const std::string persian = "سلام";

// Each row is meant to break a single rule. The number in one_bad_among_good is one digit short,
// and it refuses the two good recipients with it. The row ptp_one_empty_text keeps two texts for
// two numbers, so the counts agree and only the empty text is wrong. The row
// client_ids_fewer_than_numbers starts from the group request, so the identifiers are counted
// there too.
INSTANTIATE_TEST_SUITE_P(
    Table, SendVerdicts,
    ::testing::Values(
        VerdictCase{"group_ok", [](Credentials&, SendRequest&) {}, SmsReturn::Successful},
        VerdictCase{"ptp_ok", [](Credentials&, SendRequest&) {}, SmsReturn::Successful},
        VerdictCase{"wrong_password", [](Credentials& c, SendRequest&) { c.password = "nope"; },
                    SmsReturn::ArgumentIsNullOrIncorrect},
        VerdictCase{"unknown_user", [](Credentials& c, SendRequest&) { c.username = "bob"; },
                    SmsReturn::ArgumentIsNullOrIncorrect},
        VerdictCase{"no_credentials", [](Credentials& c, SendRequest&) { c = {}; },
                    SmsReturn::ArgumentIsNullOrIncorrect},
        VerdictCase{"foreign_sender", [](Credentials&, SendRequest& r) { r.senderNumber = "10009999"; },
                    SmsReturn::PrivateNumberIsIncorrect},
        VerdictCase{"no_sender", [](Credentials&, SendRequest& r) { r.senderNumber.reset(); },
                    SmsReturn::PrivateNumberIsIncorrect},
        VerdictCase{"landline_recipient",
                    [](Credentials&, SendRequest& r) { r.numbers = std::vector<std::string>{"02188776655"}; },
                    SmsReturn::ReceptionNumberIsIncorrect},
        VerdictCase{"one_bad_among_good",
                    [](Credentials&, SendRequest& r) { r.numbers->push_back("0912123456"); },
                    SmsReturn::ReceptionNumberIsIncorrect},
        VerdictCase{"no_recipients", [](Credentials&, SendRequest& r) { r.numbers = std::vector<std::string>{}; },
                    SmsReturn::ReceptionNumberIsIncorrect},
        VerdictCase{"empty_text", [](Credentials&, SendRequest& r) { r.messages = std::vector<std::string>{""}; },
                    SmsReturn::MessageBodyIsNullOrEmpty},
        VerdictCase{"absent_text", [](Credentials&, SendRequest& r) { r.messages.reset(); },
                    SmsReturn::MessageBodyIsNullOrEmpty},
        VerdictCase{"ptp_one_empty_text",
                    [](Credentials&, SendRequest& r) { r.messages = std::vector<std::string>{"x", ""}; },
                    SmsReturn::MessageBodyIsNullOrEmpty},
        VerdictCase{"ptp_texts_fewer_than_numbers",
                    [](Credentials&, SendRequest& r) { r.messages = std::vector<std::string>{"only"}; },
                    SmsReturn::ArgumentIsNullOrIncorrect},
        VerdictCase{"client_ids_fewer_than_numbers",
                    [](Credentials&, SendRequest& r) { r.yourMessageIds = std::vector<std::int64_t>{1}; },
                    SmsReturn::ArgumentIsNullOrIncorrect},
        VerdictCase{"unknown_send_type", [](Credentials&, SendRequest& r) { r.sendType = "Loud"; },
                    SmsReturn::SentTypeIsIncorrect},
        VerdictCase{"flash_over_one_part",
                    [](Credentials&, SendRequest& r) {
                        // A flash message must fit one part. These 161 letters need two, and the
                        // refusal blames the send type, not the text. The next row shows that
                        // flash is accepted in one part and in lower case.
                        r.sendType = "Flash";
                        r.messages = std::vector<std::string>{longAscii};
                    },
                    SmsReturn::SentTypeIsIncorrect},
        VerdictCase{"flash_in_one_part_lower_case", [](Credentials&, SendRequest& r) { r.sendType = "flash"; },
                    SmsReturn::Successful},
        VerdictCase{"bad_send_on", [](Credentials&, SendRequest& r) { r.sendOn = "tomorrow"; },
                    SmsReturn::ArgumentIsNullOrIncorrect},
        VerdictCase{"too_expensive",
                    [](Credentials&, SendRequest& r) {
                        // Fifty parts of 153 hold 7650 characters, and the one more opens part 51.
                        // For two recipients that costs 102, above the credit of 100; exactly 50
                        // parts would have cost 100.
                        r.messages = std::vector<std::string>{std::string(153 * 50 + 1, 'a')}; // 51 parts x 2
                    },
                    SmsReturn::InsufficientCredit}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendCharging, ChargesEveryRecipientForEveryPart) {
    ManualClock clock;
    const Account account = testAccount("alice", 100);
    SmsProvider provider({account}, clock);

    // The 200 characters exceed a single message, so they are split into parts of 153: two parts
    // for each of two recipients cost 4.
    SendRequest request = groupRequest();                                // two recipients
    request.messages = std::vector<std::string>{std::string(200, 'a')};  // two parts of 153
    ASSERT_EQ(provider.send(loginOf(account), request).status, SmsReturn::Successful);
    EXPECT_EQ(provider.credit(loginOf(account)), 100 - 4);

    // The same provider is used again, so this charge comes off the 96 left by the first send and
    // leaves 94.
    request.messages = std::vector<std::string>{persian};  // one UCS-2 part
    ASSERT_EQ(provider.send(loginOf(account), request).status, SmsReturn::Successful);
    EXPECT_EQ(provider.credit(loginOf(account)), 96 - 2);
}

// The first send costs 2 and takes the credit to exactly 0. The same request is then refused, and
// the credit stays at 0 instead of going negative.
TEST(SendCharging, ExactCreditIsEnoughAndOneMorePartIsNot) {
    ManualClock clock;
    const Account account = testAccount("alice", 2);
    SmsProvider provider({account}, clock);
    EXPECT_EQ(provider.send(loginOf(account), groupRequest()).status, SmsReturn::Successful);
    EXPECT_EQ(provider.credit(loginOf(account)), 0);
    EXPECT_EQ(provider.send(loginOf(account), groupRequest()).status, SmsReturn::InsufficientCredit);
    EXPECT_EQ(provider.credit(loginOf(account)), 0);
}

// Numbering runs on across requests and across both kinds of send: the group request takes the
// first identifier and the next, the point-to-point request the two after them. The client's own
// identifiers, 3 and 2, have no influence.
TEST(SendCharging, AssignsEachMessageANewIdentifier) {
    ManualClock clock;
    const Account account = testAccount();
    SmsProvider provider({account}, clock);
    const auto first = provider.send(loginOf(account), groupRequest()).tavIds;
    const auto second = provider.send(loginOf(account), ptpRequest()).tavIds;
    // The sizes are asserted because the checks below index into both lists.
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0], SmsProvider::firstTavId);
    EXPECT_EQ(first[1], first[0] + 1);
    EXPECT_EQ(second[0], first[1] + 1);
    EXPECT_EQ(second[1], second[0] + 1);
}

// The login is valid, so only the absent request can cause the refusal.
TEST(SendCharging, MissingModelIsRefused) {
    ManualClock clock;
    const Account account = testAccount();
    SmsProvider provider({account}, clock);
    EXPECT_EQ(provider.send(loginOf(account), std::nullopt).status, SmsReturn::ArgumentIsNullOrIncorrect);
}

}  // namespace
