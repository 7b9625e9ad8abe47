#include "action_texts.h"

#include "output_lines.h"
#include "tavrik/errors.h"
#include "window_texts.h"

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString listText(const QStringList& items, QStringView lineBreak) {
    QString out;
    appendList(out, items, lineBreak);
    return out;
}

}  // namespace

QString creditText(std::int32_t credit) { return QString::number(credit); }

QString sendResultText(const tavrik::ReturnSmsResult& result, QStringView lineBreak) {
    QString out = text(SendSmsStatusHandling(tavrik::LiteralName(result.Status())));
    appendLine(out, u"Ids : ", lineBreak);
    QStringList ids;
    ids.reserve(qsizetype(result.TavIds().size()));
    for (std::int64_t id : result.TavIds()) ids.append(QString::number(id));
    appendList(out, ids, lineBreak);
    return out;
}

QString deliveryStatesText(const tavrik::ArrayOfSmsStatus& states, QStringView lineBreak) {
    QStringList items;
    items.reserve(qsizetype(states.size()));
    for (tavrik::SmsStatus state : states) items.append(QStringLiteral("result : ") + text(tavrik::LiteralName(state)));
    return listText(items, lineBreak);
}

QString deliveryWithClientIdText(const tavrik::GetSmsDeliveryWithClientIdModel& delivery) {
    return QStringLiteral("status : ") + text(tavrik::LiteralName(delivery.SmsStatus())) + QStringLiteral("   id : ") +
           QString::number(delivery.TavrikId());
}

QString receivedMessagesText(const tavrik::ArrayOfGetReceiveSmsModel& received, QStringView lineBreak) {
    QStringList items;
    items.reserve(qsizetype(received.size()));
    for (const auto& message : received)
        items.append(message ? text(message->Message_()) : QStringLiteral("(no message record)"));
    return listText(items, lineBreak);
}

QString visitedStatusResetText(bool reset) { return reset ? QStringLiteral("-1") : QStringLiteral("0"); }

QString panelExpiryText(const tavrik::DateTimeValue* expiry, const RegionalSettings& region) {
    return expiry ? formatDateTime(expiry->toLocal(), region) : QStringLiteral("No expiry date");
}

QString senderNumbersText(const tavrik::ArrayOfString& numbers, QStringView lineBreak) {
    QStringList items;
    items.reserve(qsizetype(numbers.size()));
    for (const std::string& number : numbers) items.append(text(number));
    return listText(items, lineBreak);
}

void throwNoResult() { throw tavrik::Error("The service's answer holds no result"); }
