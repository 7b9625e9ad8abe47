/*
 * Drives a real form against a sandbox server that runs on a thread of its own. Sandbox owns the
 * server and a clock that the test can move; the fixture owns the sandbox, the form and the list
 * of error texts. SetUp points the form at the sandbox's description and fills in the demo login,
 * sender and recipients, after which a test types, clicks and compares the output box.
 */
#pragma once
// The window against the real sandbox, in one process: the sandbox serves on
// an ephemeral loopback port and the window finds it through its description.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

#include "Unit1.h"
#include "error_display.h"
#include "http/server.h"
#include "provider/demo_account.h"
#include "provider/sms_provider.h"
#include "soap/endpoint.h"
#include "time/clock.h"
#include "window_texts.h"

namespace tavrik::e2e {

using namespace std::chrono_literals;
namespace sandbox = tavrik::sandbox;

// The real clock, moved on by the test so that deliveries progress without waiting.
class SteppingClock final : public sandbox::Clock {
public:
    sandbox::TimePoint now() const override {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) +
               std::chrono::milliseconds(offset_.load());
    }
    // Steps add up: two calls of one minute put the clock two minutes ahead. The offset is atomic
    // because the test moves it while the server thread may be reading the time.
    void advance(std::chrono::milliseconds by) { offset_ += by.count(); }

private:
    std::atomic<long long> offset_{0};
};

// The sandbox on an ephemeral loopback port, for the test's lifetime.
class Sandbox {
public:
    explicit Sandbox(std::vector<sandbox::Account> accounts = {sandbox::demoAccount()})
            : provider_(std::move(accounts), clock_),
              endpoint_(provider_, TAVRIK_SERVICE_NAMESPACE),
              server_(endpoint_, options()) {
        // Binding comes before the thread starts, so the base URL is known once the constructor
        // returns.
        baseUrl_ = server_.bind();
        thread_ = std::thread([this] { server_.run(); });
    }
    ~Sandbox() {
        // run() has to return before the join can finish, and the thread must be joined before its
        // std::thread is destroyed.
        server_.stop();
        thread_.join();
    }
    std::string descriptionLocation() const { return baseUrl_ + "/TavrikWebservice.svc?wsdl"; }
    SteppingClock& clock() { return clock_; }

private:
    static sandbox::HttpSettings options() {
        sandbox::HttpSettings o;
        o.port = 0;
        o.quiet = true;
        return o;
    }
    // The order matters: the provider takes the clock, the endpoint the provider and the server
    // the endpoint, so each is built after what it uses and destroyed before it.
    SteppingClock clock_;
    sandbox::SmsProvider provider_;
    sandbox::SoapEndpoint endpoint_;
    sandbox::HttpServer server_;
    std::string baseUrl_;
    std::thread thread_;
};

class WindowAgainstSandbox : public ::testing::Test {
protected:
    explicit WindowAgainstSandbox(std::vector<sandbox::Account> accounts = {sandbox::demoAccount()})
            : sandbox_(std::move(accounts)) {}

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
        // The button's handler has run by the time click() returns. A failed call leaves the old
        // text in the box, so errors_ has to be checked as well.
        form_->findChild<QPushButton*>(button)->click();
        return form_->output().text();
    }

    Sandbox sandbox_;
    std::unique_ptr<TForm1> form_;
    QStringList errors_;
    ErrorDisplay previous_;
};

}  // namespace tavrik::e2e
