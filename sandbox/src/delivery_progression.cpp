/*
 * Works out a delivery state from the number's last digit and the times passed in, storing nothing
 * between calls.
 */
#include "delivery_progression.h"

namespace tavrik::sandbox {

SmsStatus finalDeliveryState(std::string_view nationalNumber) {
    if (!nationalNumber.empty() && nationalNumber.back() == '0') return SmsStatus::NotDeliverdBlackList;
    return SmsStatus::Sent;
}

SmsStatus deliveryStateAt(TimePoint sendAt, SmsStatus finalState, TimePoint now) {
    // At exactly sendAt plus five seconds the comparison is already false, so the final state
    // shows.
    return now < sendAt + queueTime ? SmsStatus::InQueue : finalState;
}

}  // namespace tavrik::sandbox
