/*
 * Decides whether a send may go out and how many parts it takes, returning a refusal or a result
 * and changing neither account nor request. The account checks need the current time and the
 * account; the request checks turn the raw model into a CheckedSend whose recipients, texts and
 * yourIds share one index, and pricing reads that result. Checks run in a fixed order and the
 * first failure gives the verdict, so reordering them changes what a client is told.
 */
#include "provider/send_rules.h"

#include "provider/message_parts.h"
#include "provider/recipient_number.h"
#include "provider/scenarios.h"
#include "time/date_time_text.h"

#include <algorithm>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The range includes from and excludes to. When from is greater than to, it runs over midnight: 22
// to 6 forbids 23 and 5 but allows 6. Equal bounds take the first branch and forbid no hour.
bool forbiddenAt(const ForbiddenHours& hours, int hour) {
    if (hours.from <= hours.to) return hour >= hours.from && hour < hours.to;
    return hour >= hours.from || hour < hours.to;
}

}  // namespace

std::optional<SendRefusal> checkAccount(const Account& account, const SendRequest& model, TimePoint now) {
    if (account.siteUpdating) return SendRefusal{SmsReturn::SiteUpdating, "The site is being updated."};
    if (account.panelBlocked) return SendRefusal{SmsReturn::PanelIsBlocked, "The account's panel is blocked."};
    // This test must stay ahead of the switched-off one, which dereferences senderNumber and
    // relies on its presence having been checked here.
    if (!model.senderNumber || !contains(account.senderNumbers, *model.senderNumber))
        return SendRefusal{SmsReturn::PrivateNumberIsIncorrect, "The sender number is not one of the account's."};
    if (contains(account.disabledSenderNumbers, *model.senderNumber))
        return SendRefusal{SmsReturn::PrivateNumberIsDisable, "The sender number is switched off."};
    if (account.forbiddenHours && forbiddenAt(*account.forbiddenHours, localHour(now)))
        return SendRefusal{SmsReturn::ForbiddenHours, "The account may not send at this hour."};
    return std::nullopt;
}

namespace {

// Recipients keep the request's order and duplicates stay as separate entries, so an index still
// finds the matching text and identifier. The first number that cannot be normalized refuses the
// whole request.
std::variant<SendRefusal, std::vector<std::string>> checkRecipients(const SendRequest& model) {
    if (!model.numbers || model.numbers->empty())
        return SendRefusal{SmsReturn::ReceptionNumberIsIncorrect, "No recipient number was given."};
    std::vector<std::string> recipients;
    for (const auto& number : *model.numbers) {
        auto national = normalizeMobileNumber(number);
        if (!national)
            return SendRefusal{SmsReturn::ReceptionNumberIsIncorrect, "'" + number + "' is not a mobile number."};
        recipients.push_back(std::move(*national));
    }
    return recipients;
}

// Takes the number of recipients because both list lengths are measured against it. An empty text
// anywhere in the list is refused, even outside point-to-point sends, where only the first text is
// used.
std::optional<SendRefusal> checkTexts(const SendRequest& model, std::size_t recipients) {
    const auto& messages = model.messages;
    if (!messages || messages->empty() ||
        std::any_of(messages->begin(), messages->end(), [](const std::string& m) { return m.empty(); }))
        return SendRefusal{SmsReturn::MessageBodyIsNullOrEmpty, "The message text is empty."};
    if (model.pointToPoint && messages->size() != recipients)
        return SendRefusal{SmsReturn::ArgumentIsNullOrIncorrect, "PtpSms needs one message text per number."};
    if (model.yourMessageIds && !model.yourMessageIds->empty() && model.yourMessageIds->size() != recipients)
        return SendRefusal{SmsReturn::ArgumentIsNullOrIncorrect, "YourMessageId needs one identifier per number."};
    return std::nullopt;
}

}  // namespace

std::variant<SendRefusal, CheckedSend> checkRequest(const SendRequest& model) {
    auto recipients = checkRecipients(model);
    if (auto* refusal = std::get_if<SendRefusal>(&recipients)) return *refusal;
    CheckedSend send;
    send.recipients = std::move(std::get<std::vector<std::string>>(recipients));
    const std::size_t count = send.recipients.size();

    if (auto refusal = checkTexts(model, count)) return *refusal;
    for (std::size_t i = 0; i < count; ++i) {
        // Point-to-point pairs text i with recipient i, which checkTexts has made sure exists.
        // Otherwise the first text is repeated: three numbers and one text give three equal
        // entries.
        send.texts.push_back(model.pointToPoint ? (*model.messages)[i] : model.messages->front());
        // An empty identifier list counts as no list, matching checkTexts, which lets it pass
        // without comparing sizes.
        const bool hasIds = model.yourMessageIds && !model.yourMessageIds->empty();
        send.yourIds.push_back(hasIds ? std::optional((*model.yourMessageIds)[i]) : std::nullopt);
    }

    const auto sendType = model.sendType ? parseSendType(*model.sendType) : SendType::Normal;
    if (!sendType) return SendRefusal{SmsReturn::SentTypeIsIncorrect, "The send type is neither Normal nor Flash."};
    send.sendType = *sendType;

    // Without SendOn, sendAt keeps its default, the epoch, which sendLocked later raises to the
    // current time.
    if (model.sendOn) {
        try {
            send.sendAt = parseDateTime(*model.sendOn);
        } catch (const std::invalid_argument& error) {
            return SendRefusal{SmsReturn::ArgumentIsNullOrIncorrect, std::string("SendOn: ") + error.what()};
        }
    }

    // A recipient that asks for a refusal refuses the whole request; one that
    // asks for a warning lets it go out with the warning.
    for (const auto& number : send.recipients) {
        const VerdictScenario* scenario = verdictScenarioFor(number);
        if (!scenario) continue;
        if (scenario->verdict != SmsReturn::Warning)
            return SendRefusal{scenario->verdict, std::string(scenario->explanation)};
        // Only the first warning's explanation is kept. The loop still goes on, because a later
        // recipient may ask for a refusal, which wins over the warning.
        if (send.verdict != SmsReturn::Warning) {
            send.verdict = SmsReturn::Warning;
            send.warning = scenario->explanation;
        }
    }
    return send;
}

// Counts parts per recipient, so a three-part text to two numbers gives 3 and 3. The result keeps
// the order of send.texts, which prepareSend relies on when it copies parts into messages.
std::variant<SendRefusal, std::vector<std::int32_t>> priceSend(const CheckedSend& send) {
    std::vector<std::int32_t> parts;
    for (const auto& text : send.texts) {
        const auto count = static_cast<std::int32_t>(messageParts(text));
        // A flash message is shown at once and cannot be joined from parts.
        if (send.sendType == SendType::Flash && count > 1)
            return SendRefusal{SmsReturn::SentTypeIsIncorrect, "A flash message must fit in one part."};
        parts.push_back(count);
    }
    return parts;
}

}  // namespace tavrik::sandbox
