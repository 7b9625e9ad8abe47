// The window against the real sandbox: every button clicked on Qt's offscreen
// platform, the endpoint found through the sandbox's own description.
#include "window_harness.h"

namespace {

using namespace tavrik::e2e;

TEST_F(WindowAgainstSandbox, CreditGoesDownByOnePerRecipientOfASend) {
    EXPECT_EQ(click("GetCredit"), "10000");
    EXPECT_EQ(click("GetDiscountCredit"), "2500");
    const QString sent = click("GroupSms");
    EXPECT_EQ(sent, QString::fromStdString(SendSmsStatusHandling("Successful")) +
                        "\r\nIds : 142337255\r\n\r\n142337256\r\n\r\n");
    // The send went to the fixture's two recipients, so 10000 - 2 = 9998.
    EXPECT_EQ(click("GetCredit"), "9998");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

TEST_F(WindowAgainstSandbox, DeliveryByServiceIdentifierAndByTheCallersOwn) {
    click("GroupSms");
    EXPECT_EQ(click("GetSmsDelivery"), "result : InQueue\r\n\r\nresult : InQueue\r\n\r\n");
    const QString ptp = click("PtpSms");
    EXPECT_TRUE(ptp.endsWith("Ids : 142337257\r\n\r\n142337258\r\n\r\n")) << ptp.toStdString();
    // GroupSms took the identifiers ending in 255 and 256, so the first message of PtpSms has the
    // one ending in 257.
    EXPECT_EQ(click("GetSmsDeliveryWithClientId"), "status : InQueue   id : 142337257");
    // A minute on the sandbox's clock lets the queued messages settle, with no real waiting.
    sandbox_.clock().advance(1min);
    EXPECT_EQ(click("GetSmsDelivery"), "result : Sent\r\n\r\nresult : Sent\r\n\r\n");
    EXPECT_EQ(click("GetSmsDeliveryWithClientId"), "status : Sent   id : 142337257");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

TEST_F(WindowAgainstSandbox, AccountInboxAndReset) {
    EXPECT_EQ(click("GetSenderNumbers"), "10001370\r\n\r\n30001370\r\n\r\n");
    EXPECT_TRUE(click("GetPanelExpireDate").contains("2030")) << form_->output().text().toStdString();
    // The seeded inbox, Persian text among it, each message followed by a blank line.
    const QString inbox = click("GetReceiveSms");
    EXPECT_EQ(inbox.count("\r\n\r\n"), 4) << inbox.toStdString();
    EXPECT_TRUE(inbox.startsWith(QString::fromUtf8("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"))) << inbox.toStdString();
    EXPECT_TRUE(inbox.contains("Please call me back\r\n\r\n"));
    EXPECT_EQ(click("ResetReceiveSmsVisitedStatus"), "-1");
    // The same text as the first reading shows that the reset makes messages already read come
    // back.
    EXPECT_EQ(click("GetReceiveSms"), inbox);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

TEST_F(WindowAgainstSandbox, AWrongPasswordShowsTheServicesFaultAndKeepsTheBox) {
    // This first reading puts a known text in the box, so that the failing click below can be seen
    // to leave it alone.
    EXPECT_EQ(click("GetCredit"), "10000");
    type("EditPassword", "wrong");
    // Still the text of the first click: the failure goes to the error display and not to the
    // output box.
    EXPECT_EQ(click("GetCredit"), "10000");
    ASSERT_EQ(errors_.size(), 1);
    // The fault's text must not repeat the password that was typed.
    EXPECT_FALSE(errors_[0].contains("wrong"));
    EXPECT_TRUE(errors_[0].endsWith(".")) << errors_[0].toStdString();
}

}  // namespace
