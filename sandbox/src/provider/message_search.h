#pragma once
// The operator's searches over sent and received messages: what a query
// asks for and whether one message answers it. Pages run newest first; a
// cursor is the identifier the next page starts below.
#include "contract/enum_literals.h"
#include "store/records.h"
#include "time/clock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::sandbox {

// The most items one page may hold, and the page size when none is asked.
inline constexpr std::size_t mostPageItems = 1000;
inline constexpr std::size_t defaultPageItems = 100;

struct MessageQuery {
    std::optional<std::string> account;  // the owner, exactly
    std::string number;                  // digits within the recipient or sender, any prefix form
    std::optional<SmsStatus> state;      // the delivery state now
    std::string text;                    // within the text, ASCII letters in any case
    std::optional<TimePoint> from;       // sent or received at or after
    std::optional<TimePoint> to;         // at or before
    std::optional<std::int64_t> before;  // the cursor: identifiers below it
    std::size_t limit = defaultPageItems;
};

// Whether a stored number holds the asked digits, the asked number written
// in any of the prefix forms (0, 98, +98, 0098) included.
bool numberMatches(std::string_view stored, std::string_view asked);

// Whether the text holds the asked text, ASCII letters compared in any case.
bool textMatches(std::string_view text, std::string_view asked);

bool inTimeRange(TimePoint at, const MessageQuery& query);

// The filters of the query other than the cursor and the state.
bool sentMatches(const SentMessage& message, const MessageQuery& query);
bool receivedMatches(const std::string& owner, const ReceivedSms& sms, const MessageQuery& query);

}  // namespace tavrik::sandbox
