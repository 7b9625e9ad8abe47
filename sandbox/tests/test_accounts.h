/*
 * Builds a filled sandbox account for a provider to hold and derives the matching login from it,
 * so both sides of a test agree.
 */
#pragma once
// Accounts the core tests run against.
#include "provider/credentials.h"
#include "store/account.h"

#include <vector>

namespace tavrik::sandbox::testing {

inline Account testAccount(std::string username = "alice", std::int32_t credit = 100) {
    Account account;
    account.username = std::move(username);
    account.password = "s3cret-pass";
    account.credit = credit;
    account.discountCredit = 7;
    account.panelExpireDate = "2031-01-02T03:04:05+03:30";
    account.senderNumbers = {"10001370", "30001370"};
    return account;
}

// Takes the password from the account, so a test that changes it still logs in.
inline Credentials loginOf(const Account& account) { return {account.username, account.password}; }

}  // namespace tavrik::sandbox::testing
