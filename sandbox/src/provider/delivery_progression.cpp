/*
 * Works out the state from the times alone; exactly at sendAt plus settle it is final.
 */
#include "provider/delivery_progression.h"

namespace tavrik::sandbox {

SmsStatus deliveryStateAt(TimePoint sendAt, SmsStatus finalState, TimePoint now, std::chrono::milliseconds settle) {
    return now < sendAt + settle ? SmsStatus::InQueue : finalState;
}

}  // namespace tavrik::sandbox
