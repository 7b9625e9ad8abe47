#include "send/verdicts.h"

VerdictReach reachOf(tavrik::SmsReturn verdict, bool pointToPoint) {
    using tavrik::SmsReturn;
    switch (verdict) {
        case SmsReturn::Successful:
        case SmsReturn::Warning:
            return VerdictReach::accepted;
        case SmsReturn::SiteUpdating:
            return VerdictReach::retry;
        case SmsReturn::ReceptionNumberIsIncorrect:
            return VerdictReach::someMessages;
        // Point to point, each message has its own text (a flash text too long for
        // one part is refused as a wrong send type).
        case SmsReturn::Filtered:
        case SmsReturn::MessageBodyIsNullOrEmpty:
        case SmsReturn::SentTypeIsIncorrect:
            return pointToPoint ? VerdictReach::someMessages : VerdictReach::wholeSend;
        default:
            return VerdictReach::wholeSend;
    }
}

std::optional<std::chrono::seconds> siteUpdatingPause(int retry) {
    constexpr int kRetries = 5;
    if (retry < 1 || retry > kRetries) return std::nullopt;
    return std::chrono::seconds(1 << (retry - 1));
}
