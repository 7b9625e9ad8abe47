// The sample console's main window: four input fields, ten buttons that each
// call one operation of the service, and the output box that shows the answer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QLocale>
#include <QWidget>

#include "form_scale.h"
#include "output_box.h"
#include "regional_display.h"
#include "regional_locale.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/invoker.h"
#include "window_texts.h"

namespace Ui {
class TForm1;
}

class QLineEdit;
class QPlainTextEdit;

// Where the window's invoker finds the service, and where it reads the
// regional settings. The defaults are the build-time settings and the system's
// locale; tests point the window at a loopback server and a chosen locale.
struct FormSettings {
    // Description mode: the endpoint comes from the service description.
    std::string descriptionLocation;
    std::string serviceName;
    std::string portName;
    // Fixed-address mode, used instead when the location is empty: the
    // endpoint the requests are posted to.
    std::string address;
    std::function<QLocale()> regionalLocale;

    static FormSettings defaults();
};

// Puts the invoker in fixed-address or description mode as the settings say.
void configureEndpoint(tavrik::Invoker& invoker, const FormSettings& settings);

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(FormSettings settings = FormSettings::defaults(), QWidget* parent = nullptr);
    ~TForm1() override;

    // The window's one invoker, through which every call goes.
    tavrik::Invoker HTTPRIO1;

    // The output box's operations, shared by every action.
    OutputBox& output() { return output_; }
    // The regional settings as last read (at start-up and on each change).
    const RegionalSettings& regional() const { return regional_; }
    // Writes a send verdict in words and the identifiers the service gave.
    void showSendResult(const tavrik::ReturnSmsResult& result);

public slots:
    void FormCreate();
    void GetCreditClick();
    void GetDiscountCreditClick();
    void GroupSmsClick();
    void PtpSmsClick();
    void GetSmsDeliveryClick();
    void GetSmsDeliveryWithClientIdClick();
    void GetReceiveSmsClick();
    void ResetReceiveSmsVisitedStatusClick();
    void GetPanelExpireDateClick();
    void GetSenderNumbersClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Runs one action; input queued while it ran is dropped, then any error it
    // raised goes to the error display.
    void runAction(const std::function<void()>& action);
    tavrik::AuthenticationModel credentials() const;
    tavrik::ITavrikWebservice service();
    // The members both send requests share: the sender, the recipients, the
    // send type and the send time from the local clock.
    void fillSendRequest(tavrik::SmsModelBase& model) const;
    void readRegionalSettings();

    std::unique_ptr<Ui::TForm1> ui_;
    FormSettings settings_;
    OutputBox output_;
    RegionalSettings regional_;
};
