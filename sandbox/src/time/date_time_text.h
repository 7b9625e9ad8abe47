#pragma once
// The date-time texts the service reads and writes (xs:dateTime).
#include "time/clock.h"

#include <string>
#include <string_view>

namespace tavrik::sandbox {

// Reads YYYY-MM-DD, optionally followed by Thh:mm[:ss[.fraction]] and an
// offset ("Z", "+hh:mm" or "-hh:mm"). Fraction digits of any length are
// accepted (kept to the millisecond). A text without offset is a reading of
// the server's local clock. Throws std::invalid_argument naming the text.
TimePoint parseDateTime(std::string_view text);

// The instant as the server's local time with milliseconds and its offset:
// 2024-05-01T14:03:07.045+03:30, or ...Z where the local offset is zero.
std::string formatLocalDateTime(TimePoint instant);

// The hour (0 to 23) of the server's local day at the instant.
int localHour(TimePoint instant);

}  // namespace tavrik::sandbox
