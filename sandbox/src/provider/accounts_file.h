#pragma once
// Reads the accounts file: blocks of "key = value" lines, each block opened
// by a line "[account]"; blank lines are skipped, and a "#" at the start of
// a line or after a blank starts a comment.
#include "store/account.h"

#include <istream>
#include <string>
#include <vector>

namespace tavrik::sandbox {

// Throws std::runtime_error with the line number; never quotes a password.
std::vector<Account> readAccounts(std::istream& in);
std::vector<Account> readAccountsFile(const std::string& path);

}  // namespace tavrik::sandbox
