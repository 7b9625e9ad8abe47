/*
 * Decides whether one message answers a query by joining separate tests, in which a filter left
 * unset or empty lets every message through. The query's state, cursor and limit are not looked at
 * here, so the caller has to apply them.
 */
#include "provider/message_search.h"

#include <algorithm>

namespace tavrik::sandbox {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The national part of a number as the sandbox keeps recipients: without
// 0098, +98, 98 (before ten digits) or 0.
std::string nationalDigits(std::string_view asked) {
    std::string digits;
    for (const char c : asked)
        if (c >= '0' && c <= '9') digits += c;
    // 0098 is tried before the single 0, which would otherwise leave 098 in front. A leading 98
    // goes only from twelve digits, as in a shorter search it may belong to the number itself.
    if (digits.rfind("0098", 0) == 0) return digits.substr(4);
    if (digits.size() == 12 && digits.rfind("98", 0) == 0) return digits.substr(2);
    if (digits.rfind('0', 0) == 0) return digits.substr(1);
    return digits;
}

}  // namespace

bool numberMatches(std::string_view stored, std::string_view asked) {
    if (asked.empty()) return true;
    if (stored.find(asked) != std::string_view::npos) return true;
    const std::string national = nationalDigits(asked);
    // An asked text without digits, such as "abc", leaves nothing here, and searching for nothing
    // would match every number.
    return !national.empty() && stored.find(national) != std::string_view::npos;
}

bool textMatches(std::string_view text, std::string_view asked) {
    if (asked.empty()) return true;
    const auto found = std::search(text.begin(), text.end(), asked.begin(), asked.end(),
                                   [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return found != text.end();
}

bool inTimeRange(TimePoint at, const MessageQuery& query) {
    return (!query.from || at >= *query.from) && (!query.to || at <= *query.to);
}

bool sentMatches(const SentMessage& message, const MessageQuery& query) {
    return (!query.account || message.owner == *query.account) && numberMatches(message.recipient, query.number) &&
           textMatches(message.text, query.text) && inTimeRange(message.sendAt, query);
}

// The asked number may be on either side, the sender's or the receiving line.
bool receivedMatches(const std::string& owner, const ReceivedSms& sms, const MessageQuery& query) {
    return (!query.account || owner == *query.account) &&
           (numberMatches(std::to_string(sms.senderNumber), query.number) ||
            numberMatches(sms.receiveNumber, query.number)) &&
           textMatches(sms.message, query.text) && inTimeRange(sms.receiveDate, query);
}

}  // namespace tavrik::sandbox
