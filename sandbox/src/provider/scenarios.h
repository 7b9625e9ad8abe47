#pragma once
// Recipient numbers that make a chosen outcome happen: a send verdict, or the
// delivery state a message settles in. The README's scenario table lists the
// same numbers, and a test reads it back against these tables.
#include "contract/enum_literals.h"

#include <optional>
#include <span>
#include <string_view>

namespace tavrik::sandbox {

struct VerdictScenario {
    std::string_view nationalNumber;  // 9XXXXXXXXX
    SmsReturn verdict;
    // Given as the result's WarningMessage.
    std::string_view explanation;
};

struct DeliveryScenario {
    std::string_view nationalNumber;
    SmsStatus settlesIn;
};

// 99900000NN gives the verdict whose position in the contract is NN (every
// verdict but Successful, which any other number gives).
std::span<const VerdictScenario> verdictScenarios();
// 99910000NN settles in the delivery state whose position is NN.
std::span<const DeliveryScenario> deliveryScenarios();

const VerdictScenario* verdictScenarioFor(std::string_view nationalNumber);

// The state a message to this number settles in: its delivery scenario's;
// otherwise NotDeliverdBlackList for a number ending in 0 (a blacklisted
// number), Sent for all others.
SmsStatus finalDeliveryState(std::string_view nationalNumber);

}  // namespace tavrik::sandbox
