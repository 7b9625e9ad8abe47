// The action texts as the command-line client prints them: the window's own
// texts (checked with CR LF by the window's tests) with LF line breaks.
#include <gtest/gtest.h>

#include "named_time_zone.h"
#include "tavrik/current_time_zone.h"
#include "tavrik/errors.h"
#include "window_texts.h"

namespace {

// The literal names come from the registered contract.
class ActionTexts : public testing::Test {
protected:
    // Runs once, before the first test of the suite, so that names such as "Sent" and "InQueue"
    // are registered by the time a text asks for them.
    static void SetUpTestSuite() { tavrik::RegisterTavrikWebservice(); }
};

// The warning message set on the result must not surface: the expected strings hold only the
// verdict's sentence and the ids. Without any id the "Ids : " line still stands, with nothing
// after it.
TEST_F(ActionTexts, SendResultHasTheVerdictTheIdsLineAndEachIdentifier) {
    tavrik::ReturnSmsResult result;
    result.SetStatus(tavrik::SmsReturn::Warning);
    result.SetWarningMessage("not shown");
    const std::string verdict = SendSmsStatusHandling("Warning");
    EXPECT_EQ(sendResultText(result, kLf), verdict + "\nIds : ");
    // The second id is minus 2 to the power 32, so it would read 0 if it were cut to 32 bits on
    // the way.
    result.SetTavIds({142337255, -4294967296});
    EXPECT_EQ(sendResultText(result, kLf), verdict + "\nIds : 142337255\n\n-4294967296\n\n");
    EXPECT_EQ(sendResultText(result, kCrLf), verdict + "\r\nIds : 142337255\r\n\r\n-4294967296\r\n\r\n");
}

TEST_F(ActionTexts, ListsFollowEveryItemWithABlankLine) {
    EXPECT_EQ(deliveryStatesText({tavrik::SmsStatus::Sent, tavrik::SmsStatus::NotDeliverdDelay}, kLf),
              "result : Sent\n\nresult : NotDeliverdDelay\n\n");
    // An empty list gives an empty text, without a lone line break.
    EXPECT_EQ(deliveryStatesText({}, kLf), "");
    // A number that ends in the line break gets only one more.
    EXPECT_EQ(senderNumbersText({"100\n", "200"}, kLf), "100\n\n200\n\n");
    // The number's own LF is not a CR LF, so here both breaks are added after it, where the LF
    // case above adds one.
    EXPECT_EQ(senderNumbersText({"100\n", "200"}, kCrLf), "100\n\r\n\r\n200\r\n\r\n");

    tavrik::ArrayOfGetReceiveSmsModel received;
    received.push_back(std::make_unique<tavrik::GetReceiveSmsModel>());
    received.back()->SetMessage_("سلام");
    // A null entry gets a placeholder line instead of being skipped. The record after it has no
    // message set and adds a single line break, not two.
    received.push_back(nullptr);
    received.push_back(std::make_unique<tavrik::GetReceiveSmsModel>());
    EXPECT_EQ(receivedMessagesText(received, kLf), "سلام\n\n(no message record)\n\n\n");
}

TEST_F(ActionTexts, SingleValueTexts) {
    EXPECT_EQ(creditText(-5), "-5");
    EXPECT_EQ(visitedStatusResetText(true), "-1");
    EXPECT_EQ(visitedStatusResetText(false), "0");
    tavrik::GetSmsDeliveryWithClientIdModel delivery;
    delivery.SetSmsStatus(tavrik::SmsStatus::InQueue);
    delivery.SetTavrikId(4294967296);
    EXPECT_EQ(deliveryWithClientIdText(delivery), "status : InQueue   id : 4294967296");
}

TEST_F(ActionTexts, PanelExpiryIsTheRegionalDateOrSaysThereIsNone) {
    // Replaces the current zone for this test only. Berlin is two hours ahead of UTC in May, so
    // 12:03:07Z reads 14:03:07. The seconds are shown although the time pattern has none.
    const tavrik::ScopedTimeZone zone(std::make_shared<tavrik::NamedTimeZone>("Europe/Berlin"));
    RegionalSource german;
    german.shortDatePattern = "dd.MM.yy";
    german.shortTimePattern = "HH:mm";
    const RegionalSettings region = regionalSettingsFrom(german);
    tavrik::DateTimeValue expiry;
    expiry.takeText("2024-05-01T12:03:07Z");
    EXPECT_EQ(panelExpiryText(&expiry, region), "01.05.24 14:03:07");
    EXPECT_EQ(panelExpiryText(nullptr, region), "No expiry date");
}

TEST_F(ActionTexts, AMissingResultRecordIsAnError) {
    std::unique_ptr<tavrik::ReturnSmsResult> none;
    // The inner catch checks the wording and throws the error again, so that the outer expectation
    // can check its type.
    EXPECT_THROW(
        {
            try {
                requireResult(none);
            } catch (const tavrik::Error& error) {
                EXPECT_STREQ(error.what(), "The service's answer holds no result");
                throw;
            }
        },
        tavrik::Error);
    auto some = std::make_unique<tavrik::ReturnSmsResult>();
    // The same address shows that the caller gets the owned record itself, not a copy.
    EXPECT_EQ(&requireResult(some), some.get());
}

}  // namespace
