// What a send's verdict means for the rest of the send. Verdicts about the
// account, the sender number, the text, the send type or the hour refuse
// every batch alike, so the send stops at the first; SiteUpdating sent
// nothing and is tried again after a pause; a refusal for the recipients'
// numbers (and, point to point, for one message's text) concerns some
// messages only, so the batch is split to find them.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "tavrik/TavrikWebservice.h"

enum class VerdictReach : std::uint8_t { accepted, retry, someMessages, wholeSend };

VerdictReach reachOf(tavrik::SmsReturn verdict, bool pointToPoint);

// The pause before the n-th retry (from 1) of a request answered
// SiteUpdating: 1, 2, 4, 8 and 16 seconds; none after the fifth, when the
// send stops as for any verdict of the whole send.
std::optional<std::chrono::seconds> siteUpdatingPause(int retry);
