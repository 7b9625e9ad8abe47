/*
 * Turns the forbidden-hours and yes/no settings into values, and checks a whole account for
 * settings that contradict each other. The account check sends the hours back through the text
 * parser, so one range rule serves both.
 */
#include "provider/account_settings.h"

#include "util/text.h"

#include <algorithm>

namespace tavrik::sandbox {

std::optional<ForbiddenHours> parseForbiddenHours(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto from = parseInt64(text.substr(0, dash));
    const auto to = parseInt64(text.substr(dash + 1));
    // FROM may be larger than TO, as in 22-7, but equal hours such as 8-8 give no value; a whole
    // day is written 0-24.
    if (!from || !to || *from < 0 || *from > 23 || *to < 0 || *to > 24 || *from == *to) return std::nullopt;
    return ForbiddenHours{static_cast<int>(*from), static_cast<int>(*to)};
}

std::string formatForbiddenHours(const ForbiddenHours& hours) {
    return std::to_string(hours.from) + "-" + std::to_string(hours.to);
}

std::optional<bool> parseYesNo(std::string_view text) {
    for (const auto yes : {"yes", "true", "1"}) {
        if (equalsIgnoringAsciiCase(text, yes)) return true;
    }
    for (const auto no : {"no", "false", "0"}) {
        if (equalsIgnoringAsciiCase(text, no)) return false;
    }
    return std::nullopt;
}

std::optional<std::string> accountProblem(const Account& account) {
    if (account.credit < 0 || account.discountCredit < 0)
        return "credit and discount credit must be from 0 to 2147483647";
    for (const auto& number : account.disabledSenderNumbers) {
        if (std::find(account.senderNumbers.begin(), account.senderNumbers.end(), number) ==
            account.senderNumbers.end())
            return "the disabled sender number '" + number + "' is not one of the account's sender numbers";
    }
    // An account's hours may not have come from the parser, so they are written out and parsed
    // again: 25 and 3 become "25-3", which is refused.
    if (account.forbiddenHours && !parseForbiddenHours(formatForbiddenHours(*account.forbiddenHours)))
        return "forbidden hours run from an hour 0 to 23 to another hour 0 to 24";
    return std::nullopt;
}

}  // namespace tavrik::sandbox
