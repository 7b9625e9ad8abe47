#pragma once
// How the delivery state of a sent message moves on with time.
#include "clock.h"
#include "enum_literals.h"

#include <chrono>
#include <string_view>

namespace tavrik::sandbox {

// How long a message stays InQueue after its send time.
inline constexpr std::chrono::seconds queueTime{5};

// The state a message settles in: recipients whose national number ends in
// 0 stand for blacklisted numbers (NotDeliverdBlackList), all others receive
// the message (Sent).
SmsStatus finalDeliveryState(std::string_view nationalNumber);

// InQueue until queueTime after sendAt (a send time in the future keeps it
// queued until then), the final state afterwards.
SmsStatus deliveryStateAt(TimePoint sendAt, SmsStatus finalState, TimePoint now);

}  // namespace tavrik::sandbox
