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

QString sendVerdictText(const tavrik::ReturnSmsResult& result) {
    return text(SendSmsStatusHandling(tavrik::LiteralName(result.Status())));
}

QStringList sendIdItems(const tavrik::ReturnSmsResult& result) {
    QStringList ids;
    ids.reserve(qsizetype(result.TavIds().size()));
    for (std::int64_t id : result.TavIds()) ids.append(QString::number(id));
    return ids;
}

QString sendResultText(const tavrik::ReturnSmsResult& result, QStringView lineBreak) {
    QString out = sendVerdictText(result);
    appendLine(out, u"Ids : ", lineBreak);
    appendList(out, sendIdItems(result), lineBreak);
    return out;
}

QStringList deliveryStateItems(const tavrik::ArrayOfSmsStatus& states) {
    QStringList items;
    items.reserve(qsizetype(states.size()));
    for (tavrik::SmsStatus state : states) items.append(QStringLiteral("result : ") + text(tavrik::LiteralName(state)));
    return items;
}

QString deliveryStatesText(const tavrik::ArrayOfSmsStatus& states, QStringView lineBreak) {
    return listText(deliveryStateItems(states), lineBreak);
}

QString deliveryWithClientIdText(const tavrik::GetSmsDeliveryWithClientIdModel& delivery) {
    return QStringLiteral("status : ") + text(tavrik::LiteralName(delivery.SmsStatus())) + QStringLiteral("   id : ") +
           QString::number(delivery.TavrikId());
}

QStringList receivedMessageItems(const tavrik::ArrayOfGetReceiveSmsModel& received) {
    QStringList items;
    items.reserve(qsizetype(received.size()));
    for (const auto& message : received)
        items.append(message ? text(message->Message_()) : QStringLiteral("(no message record)"));
    return items;
}

QString receivedMessagesText(const tavrik::ArrayOfGetReceiveSmsModel& received, QStringView lineBreak) {
    return listText(receivedMessageItems(received), lineBreak);
}

QString visitedStatusResetText(bool reset) { return reset ? QStringLiteral("-1") : QStringLiteral("0"); }

QString panelExpiryText(const tavrik::DateTimeValue* expiry, const RegionalSettings& region) {
    return expiry ? formatDateTime(expiry->toLocal(), region) : QStringLiteral("No expiry date");
}

QStringList senderNumberItems(const tavrik::ArrayOfString& numbers) {
    QStringList items;
    items.reserve(qsizetype(numbers.size()));
    for (const std::string& number : numbers) items.append(text(number));
    return items;
}

QString senderNumbersText(const tavrik::ArrayOfString& numbers, QStringView lineBreak) {
    return listText(senderNumberItems(numbers), lineBreak);
}

void throwNoResult() { throw tavrik::Error("The service's answer holds no result"); }
