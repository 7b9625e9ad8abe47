#pragma once
// One account of the sandbox: its login, balances and numbers, and the
// settings that make the account-wide send verdicts happen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrik::sandbox {

// Hours of the server's local day in which sends are refused: from the start
// of hour `from` to the start of hour `to`, across midnight when from > to;
// 0-24 is the whole day.
struct ForbiddenHours {
    int from = 0;
    int to = 0;
    bool operator==(const ForbiddenHours&) const = default;
};

struct Account {
    std::string username;
    // In the clear as the accounts file gives it, for this run only; an
    // account read back from the state file has only its passwordHash.
    std::string password;
    std::string passwordHash;
    std::int32_t credit = 0;
    std::int32_t discountCredit = 0;
    // Answered as it stands; checked to be a valid date-time text on loading.
    std::string panelExpireDate;
    std::vector<std::string> senderNumbers;
    // Sender numbers of the account that are switched off (PrivateNumberIsDisable).
    std::vector<std::string> disabledSenderNumbers;
    bool panelBlocked = false;                     // PanelIsBlocked
    bool siteUpdating = false;                     // SiteUpdating
    std::optional<ForbiddenHours> forbiddenHours;  // ForbiddenHours
    bool operator==(const Account&) const = default;
};

}  // namespace tavrik::sandbox
