// A time zone's answer for one local clock reading: whether the reading
// occurs once, twice (the clocks were set back) or not at all (they were set
// forward), and the offsets from UTC it has there.
#pragma once

#include <cstdint>

#include "tavrik/local_date_time.h"

namespace tavrik {

struct ZoneOffset {
    int seconds = 0;        // east of UTC
    bool daylight = false;  // daylight-saving time rather than standard time
};

struct LocalReadingInfo {
    enum class Kind { unique, ambiguous, nonexistent };
    Kind kind = Kind::unique;
    // unique: the one offset. ambiguous: the offset before the change
    // (earlier instant) and the one after it. nonexistent: the offset
    // before the gap and the one after it.
    ZoneOffset first;
    ZoneOffset second;
};

class TimeZone {
public:
    virtual ~TimeZone() = default;
    // The reading's milliseconds play no part; any valid date and time of
    // the years 1 to 9999 may be asked.
    virtual LocalReadingInfo lookup(const LocalDateTime& reading) const = 0;
    // The offset in force at an instant, in seconds since 1970-01-01T00:00:00Z.
    virtual ZoneOffset offsetAtInstant(std::int64_t utcSeconds) const = 0;
};

}  // namespace tavrik
