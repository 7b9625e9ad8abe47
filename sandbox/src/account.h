#pragma once
// One account of the sandbox, as configured at start-up.
#include <cstdint>
#include <string>
#include <vector>

namespace tavrik::sandbox {

struct Account {
    std::string username;
    std::string password;
    std::int32_t credit = 0;
    std::int32_t discountCredit = 0;
    // Answered as it stands; checked to be a valid date-time text on loading.
    std::string panelExpireDate;
    std::vector<std::string> senderNumbers;
};

}  // namespace tavrik::sandbox
