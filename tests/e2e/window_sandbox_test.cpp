// The window against the real sandbox: every button clicked on Qt's offscreen
// platform, the endpoint found through the sandbox's own description.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

#include "Unit1.h"
#include "clock.h"
#include "demo_account.h"
#include "error_display.h"
#include "http_server.h"
#include "sms_provider.h"
#include "soap_endpoint.h"

namespace {

using namespace std::chrono_literals;
namespace sandbox = tavrik::sandbox;

// The real clock, moved on by the test so that deliveries progress without waiting.
class SteppingClock final : public sandbox::Clock {
public:
    sandbox::TimePoint now() const override {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) +
               std::chrono::milliseconds(offset_.load());
    }
    void advance(std::chrono::milliseconds by) { offset_ += by.count(); }

private:
    std::atomic<long long> offset_{0};
};

// The sandbox on an ephemeral loopback port, for the test's lifetime.
class Sandbox {
public:
    Sandbox()
            : provider_({sandbox::demoAccount()}, clock_),
              endpoint_(provider_, TAVRIK_SERVICE_NAMESPACE),
              server_(endpoint_, options()) {
        baseUrl_ = server_.bind();
        thread_ = std::thread([this] { server_.run(); });
    }
    ~Sandbox() {
        server_.stop();
        thread_.join();
    }
    std::string descriptionLocation() const { return baseUrl_ + "/TavrikWebservice.svc?wsdl"; }
    SteppingClock& clock() { return clock_; }

private:
    static sandbox::ServerOptions options() {
        sandbox::ServerOptions o;
        o.port = 0;
        o.quiet = true;
        return o;
    }
    SteppingClock clock_;
    sandbox::SmsProvider provider_;
    sandbox::SoapEndpoint endpoint_;
    sandbox::HttpServer server_;
    std::string baseUrl_;
    std::thread thread_;
};

class WindowAgainstSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        tavrik::RegisterTavrikWebservice();
        previous_ = setErrorDisplay([this](QWidget*, const QString&, const QString& text) { errors_ << text; });
        FormSettings settings = FormSettings::defaults();
        settings.address.clear();
        settings.descriptionLocation = sandbox_.descriptionLocation();
        settings.serviceName = "TavrikWebservice";
        settings.portName = "BasicHttpBinding_ITavrikWebservice";
        form_ = std::make_unique<TForm1>(settings);
        form_->FormCreate();
        type("EditUsername", TAVRIK_SANDBOX_DEMO_USERNAME);
        type("EditPassword", TAVRIK_SANDBOX_DEMO_PASSWORD);
        type("EditSnderNumber", "10001370");
        type("EditTestNumber", "09121234567,09351234567");
    }
    void TearDown() override { setErrorDisplay(previous_); }

    void type(const char* field, const QString& text) { form_->findChild<QLineEdit*>(field)->setText(text); }

    // Clicks the button and gives what the output box then shows.
    QString click(const char* button) {
        form_->findChild<QPushButton*>(button)->click();
        return form_->output().text();
    }

    Sandbox sandbox_;
    std::unique_ptr<TForm1> form_;
    QStringList errors_;
    ErrorDisplay previous_;
};

TEST_F(WindowAgainstSandbox, CreditGoesDownByOnePerRecipientOfASend) {
    EXPECT_EQ(click("GetCredit"), "10000");
    EXPECT_EQ(click("GetDiscountCredit"), "2500");
    const QString sent = click("GroupSms");
    EXPECT_EQ(sent, QString::fromStdString(SendSmsStatusHandling("Successful")) +
                        "\r\nIds : 142337255\r\n\r\n142337256\r\n\r\n");
    EXPECT_EQ(click("GetCredit"), "9998");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

TEST_F(WindowAgainstSandbox, DeliveryByServiceIdentifierAndByTheCallersOwn) {
    click("GroupSms");
    EXPECT_EQ(click("GetSmsDelivery"), "result : InQueue\r\n\r\nresult : InQueue\r\n\r\n");
    const QString ptp = click("PtpSms");
    EXPECT_TRUE(ptp.endsWith("Ids : 142337257\r\n\r\n142337258\r\n\r\n")) << ptp.toStdString();
    EXPECT_EQ(click("GetSmsDeliveryWithClientId"), "status : InQueue   id : 142337257");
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
    EXPECT_EQ(click("GetReceiveSms"), inbox);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

TEST_F(WindowAgainstSandbox, AWrongPasswordShowsTheServicesFaultAndKeepsTheBox) {
    EXPECT_EQ(click("GetCredit"), "10000");
    type("EditPassword", "wrong");
    EXPECT_EQ(click("GetCredit"), "10000");
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_FALSE(errors_[0].contains("wrong"));
    EXPECT_TRUE(errors_[0].endsWith(".")) << errors_[0].toStdString();
}

}  // namespace
