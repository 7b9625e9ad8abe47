#pragma once
// How the delivery state of a sent message moves on with time.
#include "contract/enum_literals.h"
#include "time/clock.h"

#include <chrono>

namespace tavrik::sandbox {

// How long a message stays InQueue after its send time, unless --settle
// says otherwise.
inline constexpr std::chrono::seconds defaultSettleTime{5};

// InQueue until `settle` after sendAt (a send time in the future keeps it
// queued until then), the final state afterwards.
SmsStatus deliveryStateAt(TimePoint sendAt, SmsStatus finalState, TimePoint now, std::chrono::milliseconds settle);

}  // namespace tavrik::sandbox
