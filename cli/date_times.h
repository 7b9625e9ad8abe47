// Date-times at the command line's edges: those a user gives (--at, --since,
// --until) and those the service answers, written for JSON.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tavrik/date_time.h"

// An ISO 8601 date-time: YYYY-MM-DD, optionally followed by "T" (or one
// blank) and hh:mm, hh:mm:ss or hh:mm:ss.fraction, optionally followed by
// "Z" or an offset +hh:mm / -hh:mm. Without an offset it is local time.
// Throws UsageError naming the option for anything else.
std::unique_ptr<tavrik::DateTimeValue> dateTimeArgument(std::string_view text, std::string_view option);

// The value as an ISO 8601 date-time with its offset: the received text when
// it already is one; with "Z" added when it names no offset (the service's
// texts without one count as UTC); otherwise its instant in local time with
// the local offset. Throws what the conversion to local time throws.
std::string isoDateTimeText(const tavrik::DateTimeValue& value);
