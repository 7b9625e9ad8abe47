#pragma once
// What the sandbox keeps beside its accounts: the messages it sent and the
// messages each account received.
#include "contract/enum_literals.h"
#include "time/clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrik::sandbox {

struct SentMessage {
    std::int64_t tavId = 0;
    std::string owner;      // the sending account's user name
    std::string recipient;  // national form, 9XXXXXXXXX
    std::string text;
    std::int32_t parts = 0;  // what the message was charged
    TimePoint sendAt;
    SmsStatus finalState = SmsStatus::Sent;
    std::optional<std::int64_t> yourId;  // the caller's own identifier
    // When the operator set the state: finalState holds from then on.
    std::optional<TimePoint> stateSetAt;
    bool operator==(const SentMessage&) const = default;
};

struct ReceivedSms {
    std::int32_t id = 0;
    std::string message;
    std::int64_t senderNumber = 0;
    std::string receiveNumber;
    TimePoint receiveDate;
    bool isRelayed = false;
    bool operator==(const ReceivedSms&) const = default;
};

// Sent messages' identifiers from `first` to `last`, both included.
struct IdRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool operator==(const IdRange&) const = default;
};

struct InboxEntry {
    ReceivedSms sms;
    bool visited = false;
    bool operator==(const InboxEntry&) const = default;
};

}  // namespace tavrik::sandbox
