// An account of the sandbox for tavrik's tests: the demo account's sender
// numbers and settings under another name, password and credit.
#pragma once

#include <string>

#include "provider/demo_account.h"

inline tavrik::sandbox::Account testAccount(const std::string& name, const std::string& password, int credit) {
    tavrik::sandbox::Account account = tavrik::sandbox::demoAccount();
    account.username = name;
    account.password = password;
    account.credit = credit;
    return account;
}
