#pragma once
// The received messages every account's inbox starts with.
#include "store/account.h"
#include "store/store.h"
#include "time/clock.h"

#include <vector>

namespace tavrik::sandbox {

// Four messages received before `start`, two of them in Persian.
std::vector<ReceivedSms> seededInbox(const Account& account, TimePoint start);

// A new store's contents: the accounts, each with its seeded inbox.
StoreContents seedContents(std::vector<Account> accounts, TimePoint start);

}  // namespace tavrik::sandbox
