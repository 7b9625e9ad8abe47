/*
 * Drives the window: the constructor lays out and scales the form, connects the buttons, points
 * the invoker at the service and reads the locale. Each click handler hands a lambda to runAction,
 * which reads the credentials from the fields, calls the service through the shared HTTPRIO1 and
 * puts the formatted answer in the output box. A failure leaves the lambda as an exception, and
 * runAction shows it. Whether a handler clears the box before or after its call decides what the
 * user still sees when the call fails.
 */
#include "Unit1.h"

#include <algorithm>
#include <exception>

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QPalette>

#include "error_display.h"
#include "queued_input.h"
#include "regional_locale.h"
#include "tavrik/regional_format.h"
#include "tavrik/settings.h"
#include "ui_Unit1.h"

namespace {

// The fixed values the test actions send.
const std::string kGroupTestText = "تست پیام کوتاه";
const std::string kNumbersDelimiter = ",";
// One identifier for each of the two texts PtpSmsClick sends.
const tavrik::ArrayOfLong kPtpMessageIds{3, 2};
const tavrik::ArrayOfLong kDeliveryIds{142337255, 142337256};
constexpr std::int64_t kClientId = 3;

QLocale systemLocale() { return QLocale::system(); }

// The shared texts are UTF-8; the output box holds Qt's strings.
QString boxText(const std::string& text) { return QString::fromStdString(text); }

// The widgets become children of the form, which deletes them; the returned object only holds
// pointers to them.
std::unique_ptr<Ui::TForm1> createLayout(QWidget* form) {
    auto ui = std::make_unique<Ui::TForm1>();
    ui->setupUi(form);
    return ui;
}

tavrik::LocalDateTime localNow() {
    // Date and time come from a single reading of the clock, so they cannot fall on different
    // sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()};
}

}  // namespace

FormSettings FormSettings::defaults() {
    FormSettings settings;
    // The provider's host and port (1370 unless the build says otherwise)
    // serve the service description; the endpoint's address comes from it.
    settings.address = tavrik::settings::serviceAddress;
    settings.descriptionLocation = tavrik::settings::descriptionLocation;
    settings.serviceName = tavrik::settings::serviceName;
    settings.portName = tavrik::settings::portName;
    // Stores the function and not its result, so each reading asks for the locale anew.
    settings.regionalLocale = systemLocale;
    return settings;
}

void configureEndpoint(tavrik::Invoker& invoker, const FormSettings& settings) {
    // The names follow the location, which clears them.
    if (!settings.descriptionLocation.empty()) {
        invoker.setDescriptionLocation(settings.descriptionLocation);
        invoker.setServiceName(settings.serviceName);
        invoker.setPortName(settings.portName);
    } else {
        invoker.setAddress(settings.address);
    }
}

// The output box wraps Memo3 from the layout, so ui_ must be built before output_; the order of
// the members in the class ensures this.
TForm1::TForm1(FormSettings settings, QWidget* parent)
        : QWidget(parent), ui_(createLayout(this)), settings_(std::move(settings)), output_(*ui_->Memo3) {
    // Where Tahoma is missing, a narrow face keeps the captions within their
    // places; DejaVu Sans also covers the Persian letters.
    QFont face = font();
    face.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    setFont(face);
    QPalette buttonFace = palette();
    // The form's background takes the colour of the button face.
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    // The scale depends on the line height of the font, so this follows setFont; the labels are
    // measured after it, and they only ever grow.
    scaleForm(*this, outlineLineHeight(font()));
    // Labels grow to their caption, as the layout's labels size themselves.
    for (QLabel* label : findChildren<QLabel*>())
        label->resize(std::max(label->width(), label->sizeHint().width()),
                      std::max(label->height(), label->sizeHint().height()));

    // The slots don't follow Qt's on_GetCredit_clicked naming pattern, so a new button needs its
    // own connect line here.
    connect(ui_->GetCredit, &QPushButton::clicked, this, &TForm1::GetCreditClick);
    connect(ui_->GetDiscountCredit, &QPushButton::clicked, this, &TForm1::GetDiscountCreditClick);
    connect(ui_->GroupSms, &QPushButton::clicked, this, &TForm1::GroupSmsClick);
    connect(ui_->PtpSms, &QPushButton::clicked, this, &TForm1::PtpSmsClick);
    connect(ui_->GetSmsDelivery, &QPushButton::clicked, this, &TForm1::GetSmsDeliveryClick);
    connect(ui_->GetSmsDeliveryWithClientId, &QPushButton::clicked, this, &TForm1::GetSmsDeliveryWithClientIdClick);
    connect(ui_->GetReceiveSms, &QPushButton::clicked, this, &TForm1::GetReceiveSmsClick);
    connect(ui_->ResetReceiveSmsVisitedStatus, &QPushButton::clicked, this, &TForm1::ResetReceiveSmsVisitedStatusClick);
    connect(ui_->GetPanelExpireDate, &QPushButton::clicked, this, &TForm1::GetPanelExpireDateClick);
    connect(ui_->GetSenderNumbers, &QPushButton::clicked, this, &TForm1::GetSenderNumbersClick);

    HTTPRIO1.setCharsetInContentType(true);
    configureEndpoint(HTTPRIO1, settings_);
    // Settings built by a caller may leave this function empty, and calling an empty std::function
    // throws, so it is filled before readRegionalSettings uses it.
    if (!settings_.regionalLocale) settings_.regionalLocale = systemLocale;
    readRegionalSettings();

    ui_->GetCredit->setFocus();
    FormCreate();
}

// Defined here because the unique_ptr needs the complete Ui::TForm1 to delete it, and the header
// only declares that type.
TForm1::~TForm1() = default;

void TForm1::changeEvent(QEvent* event) {
    // The regional settings are renewed before the base class handles the event.
    if (event->type() == QEvent::LocaleChange) readRegionalSettings();
    QWidget::changeEvent(event);
}

// Renews the window's copy and the library's format together, so that answers and error texts show
// dates by the same settings.
void TForm1::readRegionalSettings() {
    regional_ = regionalSettingsFrom(settings_.regionalLocale());
    // The service library writes dates in its error texts the user's way.
    tavrik::setRegionalFormat(serviceRegionalFormat(regional_));
}

void TForm1::runAction(const std::function<void()>& action) {
    // The exception is kept and not shown inside the catch, so that the queued input is dropped on
    // both paths, after success as well as after failure.
    std::exception_ptr failure;
    try {
        action();
    } catch (...) {
        failure = std::current_exception();
    }
    // Before the error box, which a key pressed during the call would close.
    dropQueuedInput();
    if (!failure) return;
    try {
        // Thrown again only to sort it by type: a std::exception has a text to show, anything else
        // does not.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        showError(this, error);
    } catch (...) {
        showUnknownError(this);
    }
}

// Read from the fields at each action, so an edited name or password counts from the next click.
tavrik::AuthenticationModel TForm1::credentials() const {
    tavrik::AuthenticationModel security;
    security.SetUsername(ui_->EditUsername->text().toStdString());
    security.SetPassword(ui_->EditPassword->text().toStdString());
    return security;
}

// A new service object for each call, over the same invoker, so the endpoint set in the
// constructor applies to all of them.
tavrik::ITavrikWebservice TForm1::service() { return tavrik::ITavrikWebservice(HTTPRIO1); }

void TForm1::FormCreate() { output_.clear(); }

void TForm1::GetCreditClick() {
    runAction([this] {
        // A named local, because the call takes its address.
        const auto security = credentials();
        output_.setText(boxText(creditText(service().GetCredit(&security))));
    });
}

void TForm1::GetDiscountCreditClick() {
    runAction([this] {
        const auto security = credentials();
        output_.setText(boxText(creditText(service().GetDiscountCredit(&security))));
    });
}

void TForm1::showSendResult(const tavrik::ReturnSmsResult& result) {
    output_.setText(boxText(sendResultText(result, kCrLf)));
}

// Leaves the message to the caller, since the group model takes one string and the other model a
// list.
void TForm1::fillSendRequest(tavrik::SmsModelBase& model) const {
    auto sendOn = std::make_unique<tavrik::DateTimeValue>();
    sendOn->setFromLocal(localNow());
    model.SetSenderNumber(ui_->EditSnderNumber->text().toStdString());
    // Assigned even when empty, so that the element is always sent.
    model.SetNumbers(Split(ui_->EditTestNumber->text().toStdString(), kNumbersDelimiter));
    model.SetSendType(tavrik::OperatorSmsSendType::Normal);
    // Hands the time value over to the model; sendOn is empty afterwards.
    model.SetSendOn(std::move(sendOn));
}

void TForm1::GroupSmsClick() {
    runAction([this] {
        tavrik::GroupSmsModel model;
        fillSendRequest(model);
        model.SetMessage_(kGroupTestText);
        const auto security = credentials();
        showSendResult(requireResult(service().GroupSms(&security, &model)));
    });
}

void TForm1::PtpSmsClick() {
    runAction([this] {
        const std::string webAddress = tavrik::settings::providerWebAddress;
        tavrik::PtpSmsModel model;
        fillSendRequest(model);
        model.SetMessage_({"PTP TEST for Num1 " + webAddress, "PTP TEST for Num2 " + webAddress});
        model.SetYourMessageId(kPtpMessageIds);
        const auto security = credentials();
        showSendResult(requireResult(service().PtpSms(&security, &model)));
    });
}

void TForm1::GetSmsDeliveryClick() {
    runAction([this] {
        const auto security = credentials();
        const auto states = service().GetSmsDelivery(&security, kDeliveryIds);
        // Reached only when the call succeeded, so after a failure the box still shows the earlier
        // answer.
        output_.clear();
        output_.setText(boxText(deliveryStatesText(states, kCrLf)));
    });
}

void TForm1::GetSmsDeliveryWithClientIdClick() {
    runAction([this] {
        const auto security = credentials();
        // The answer is held in a variable because delivery may refer into it and is used in later
        // statements.
        const auto answer = service().GetSmsDeliveryWithClientId(&security, kClientId);
        const auto& delivery = requireResult(answer);
        output_.clear();
        output_.setText(boxText(deliveryWithClientIdText(delivery)));
    });
}

void TForm1::GetReceiveSmsClick() {
    runAction([this] {
        const auto security = credentials();
        const auto received = service().GetReceiveSms(&security, nullptr, nullptr);
        output_.clear();
        output_.setText(boxText(receivedMessagesText(received, kCrLf)));
    });
}

void TForm1::ResetReceiveSmsVisitedStatusClick() {
    runAction([this] {
        const auto security = credentials();
        // Cleared before the call, so a failure leaves an empty box and not an earlier answer that
        // could pass for this one.
        output_.clear();
        const bool reset = service().ResetReceiveSmsVisitedStatus(&security, nullptr, nullptr);
        output_.setText(output_.text() + boxText(visitedStatusResetText(reset)));
    });
}

void TForm1::GetPanelExpireDateClick() {
    runAction([this] {
        const auto security = credentials();
        output_.clear();
        const auto expiry = service().GetPanelExpireDate(&security);
        // The variable expiry keeps ownership and only lends its pointer; the date is written by
        // the regional settings as last read.
        output_.setText(boxText(panelExpiryText(expiry.get(), regional_)));
    });
}

void TForm1::GetSenderNumbersClick() {
    runAction([this] {
        const auto security = credentials();
        // Clears ahead of the call, so old numbers don't stay in the box if it fails.
        output_.clear();
        const auto numbers = service().GetSenderNumbers(&security);
        output_.setText(boxText(senderNumbersText(numbers, kCrLf)));
    });
}
