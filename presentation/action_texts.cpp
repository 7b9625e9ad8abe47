/*
 * Turns the service's typed answers into the texts shown for them, keeping no state between calls.
 * For an answer that is a list, an Items function makes one string per entry, and the matching
 * Text function lays those strings out through appendList with the caller's line break. A send
 * result puts its verdict and the "Ids : " line ahead of that same layout.
 */
#include "action_texts.h"

#include "output_lines.h"
#include "tavrik/errors.h"
#include "window_texts.h"

namespace {

// Starts from an empty text, so no items give an empty string rather than a lone break.
std::string listText(const std::vector<std::string>& items, std::string_view lineBreak) {
    std::string out;
    appendList(out, items, lineBreak);
    return out;
}

}  // namespace

std::string creditText(std::int32_t credit) { return std::to_string(credit); }

std::string sendVerdictText(const tavrik::ReturnSmsResult& result) {
    return SendSmsStatusHandling(tavrik::LiteralName(result.Status()));
}

std::vector<std::string> sendIdItems(const tavrik::ReturnSmsResult& result) {
    std::vector<std::string> ids;
    ids.reserve(result.TavIds().size());
    for (std::int64_t id : result.TavIds()) ids.push_back(std::to_string(id));
    return ids;
}

// With LF and the identifiers 5 and 6 the verdict is followed by "\nIds : 5\n\n6\n\n". The first
// identifier shares the "Ids : " line because appendLine adds no break after a line that it had to
// put a break before.
std::string sendResultText(const tavrik::ReturnSmsResult& result, std::string_view lineBreak) {
    std::string out = sendVerdictText(result);
    appendLine(out, "Ids : ", lineBreak);
    appendList(out, sendIdItems(result), lineBreak);
    return out;
}

std::vector<std::string> deliveryStateItems(const tavrik::ArrayOfSmsStatus& states) {
    std::vector<std::string> items;
    items.reserve(states.size());
    for (tavrik::SmsStatus state : states) items.push_back("result : " + tavrik::LiteralName(state));
    return items;
}

std::string deliveryStatesText(const tavrik::ArrayOfSmsStatus& states, std::string_view lineBreak) {
    return listText(deliveryStateItems(states), lineBreak);
}

std::string deliveryWithClientIdText(const tavrik::GetSmsDeliveryWithClientIdModel& delivery) {
    return "status : " + tavrik::LiteralName(delivery.SmsStatus()) + "   id : " + std::to_string(delivery.TavrikId());
}

std::vector<std::string> receivedMessageItems(const tavrik::ArrayOfGetReceiveSmsModel& received) {
    std::vector<std::string> items;
    items.reserve(received.size());
    // A null entry still gives an item, so the items keep the count and order of the messages.
    for (const auto& message : received) items.push_back(message ? message->Message_() : "(no message record)");
    return items;
}

std::string receivedMessagesText(const tavrik::ArrayOfGetReceiveSmsModel& received, std::string_view lineBreak) {
    return listText(receivedMessageItems(received), lineBreak);
}

std::string visitedStatusResetText(bool reset) { return reset ? "-1" : "0"; }

std::string panelExpiryText(const tavrik::DateTimeValue* expiry, const RegionalSettings& region) {
    return expiry ? formatDateTime(expiry->toLocal(), region) : "No expiry date";
}

std::vector<std::string> senderNumberItems(const tavrik::ArrayOfString& numbers) {
    return std::vector<std::string>(numbers.begin(), numbers.end());
}

std::string senderNumbersText(const tavrik::ArrayOfString& numbers, std::string_view lineBreak) {
    return listText(senderNumberItems(numbers), lineBreak);
}

// Never returns, which lets requireResult dereference its record right after the null check.
void throwNoResult() { throw tavrik::Error("The service's answer holds no result"); }
