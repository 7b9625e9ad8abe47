#pragma once
// The received messages every account's inbox starts with.
#include "account.h"
#include "clock.h"
#include "sms_provider.h"

#include <vector>

namespace tavrik::sandbox {

// Four messages received before `start`, two of them in Persian.
std::vector<ReceivedSms> seededInbox(const Account& account, TimePoint start);

}  // namespace tavrik::sandbox
