/*
 * Maps special recipient numbers to simulated outcomes through two fixed tables, one for send
 * verdicts and one for final delivery states. A number missing from the verdict table gives a null
 * pointer, while the delivery lookup falls back on the last digit and so has an answer for every
 * number. Both compare the whole text, so numbers must arrive in the ten-digit national form:
 * 09990000001 finds nothing.
 */
#include "provider/scenarios.h"

#include <algorithm>
#include <array>

namespace tavrik::sandbox {
namespace {

using R = SmsReturn;
using S = SmsStatus;

// The size must match the rows. With fewer rows the array would end in blank entries, whose empty
// number an empty search text would match.
constexpr std::array<VerdictScenario, 14> verdicts{{
    {"9990000001", R::UnknownError, "Simulated: the provider failed unexpectedly."},
    {"9990000002", R::InsufficientCredit, "Simulated: the credit does not cover the send."},
    {"9990000003", R::ForbiddenHours, "Simulated: sending is not allowed at this hour."},
    {"9990000004", R::Filtered, "Simulated: the text got the panel filtered."},
    {"9990000005", R::NoFilters, "Simulated: the text got the message filtered."},
    {"9990000006", R::PrivateNumberIsDisable, "Simulated: the sender number is switched off."},
    {"9990000007", R::ArgumentIsNullOrIncorrect, "Simulated: the request's arguments are wrong."},
    {"9990000008", R::MessageBodyIsNullOrEmpty, "Simulated: the message text is empty."},
    {"9990000009", R::PrivateNumberIsIncorrect, "Simulated: the sender number is not the account's."},
    {"9990000010", R::ReceptionNumberIsIncorrect, "Simulated: the recipient number is refused."},
    {"9990000011", R::SentTypeIsIncorrect, "Simulated: the send type does not suit the text."},
    {"9990000012", R::Warning, "Simulated: the text was sent, and a warning was recorded for it."},
    {"9990000013", R::PanelIsBlocked, "Simulated: the panel is blocked."},
    {"9990000014", R::SiteUpdating, "Simulated: the site is being updated."},
}};

// Two of these numbers, 9991000000 and 9991000010, end in 0 and depend on being looked up before
// the last-digit rule.
constexpr std::array<DeliveryScenario, 18> deliveries{{
    {"9991000000", S::NotFound},
    {"9991000001", S::DoNotSend},
    {"9991000002", S::InQueue},
    {"9991000003", S::Sent},
    {"9991000004", S::InsufficientCredit},
    {"9991000005", S::Block},
    {"9991000006", S::NotDeliverdSmsAdvertisingBlock},
    {"9991000007", S::NotDeliverdBlackList},
    {"9991000008", S::NotDeliverdDelay},
    {"9991000009", S::NotDeliverdCanceled},
    {"9991000010", S::NotDeliverdNoViber},
    {"9991000011", S::NotDeliverdFiltering},
    {"9991000012", S::WaitingForRecheckInOprator},
    {"9991000013", S::OpratorFault},
    {"9991000014", S::NotDeliveredBlocked},
    {"9991000015", S::SendedButStatusNotUpdated},
    {"9991000016", S::NotDeliveredDuplicate},
    {"9991000017", S::NotDeliveredBlockPanel},
}};

}  // namespace

std::span<const VerdictScenario> verdictScenarios() { return verdicts; }
std::span<const DeliveryScenario> deliveryScenarios() { return deliveries; }

// The pointer leads into the constant table, so it stays valid and the caller must not free it.
const VerdictScenario* verdictScenarioFor(std::string_view nationalNumber) {
    const auto found = std::find_if(verdicts.begin(), verdicts.end(),
                                    [&](const VerdictScenario& s) { return s.nationalNumber == nationalNumber; });
    return found == verdicts.end() ? nullptr : &*found;
}

SmsStatus finalDeliveryState(std::string_view nationalNumber) {
    for (const auto& scenario : deliveries) {
        if (scenario.nationalNumber == nationalNumber) return scenario.settlesIn;
    }
    // Reached only by numbers outside the table: 9121234560 settles as blacklisted and 9121234567
    // as sent. The test for empty text comes first because back() needs a character.
    if (!nationalNumber.empty() && nationalNumber.back() == '0') return SmsStatus::NotDeliverdBlackList;
    return SmsStatus::Sent;
}

}  // namespace tavrik::sandbox
