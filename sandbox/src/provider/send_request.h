#pragma once
// A GroupSms or PtpSms request as read from the wire, before any verdict.
// Absent optional members have no value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrik::sandbox {

struct SendRequest {
    bool pointToPoint = false;
    std::optional<std::string> senderNumber;
    std::optional<std::vector<std::string>> numbers;
    // The SendOn text; no value when absent or nil, which means "now".
    std::optional<std::string> sendOn;
    // The SendType text; no value when absent, which means Normal.
    std::optional<std::string> sendType;
    std::optional<std::vector<std::int64_t>> yourMessageIds;
    // GroupSms: one text for every number; PtpSms: one text per number.
    std::optional<std::vector<std::string>> messages;
};

}  // namespace tavrik::sandbox
