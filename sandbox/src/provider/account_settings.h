#pragma once
// The texts of an account's scenario settings, shared by the accounts file
// and the operator page, and the rule that an account must keep.
#include "store/account.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrik::sandbox {

// "FROM-TO" in whole hours, e.g. "22-7" or "0-24"; no value when malformed
// or out of range (FROM 0 to 23, TO 0 to 24, the two different).
std::optional<ForbiddenHours> parseForbiddenHours(std::string_view text);
std::string formatForbiddenHours(const ForbiddenHours& hours);

// "yes"/"no", "true"/"false" or "1"/"0"; no value for anything else.
std::optional<bool> parseYesNo(std::string_view text);

// What is wrong with the account, or no value: balances below zero, a
// disabled sender number that is not one of the account's.
std::optional<std::string> accountProblem(const Account& account);

}  // namespace tavrik::sandbox
