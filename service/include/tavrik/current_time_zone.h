// The zone that date-time values convert against when no zone is passed in:
// the machine's local zone, unless a test has put another one in force.
#pragma once

#include <memory>

#include "tavrik/time_zone.h"

namespace tavrik {

std::shared_ptr<const TimeZone> currentTimeZone();

// Puts a zone in force for its lifetime, then restores the one it found.
// Tests use it instead of changing the process environment.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(std::shared_ptr<const TimeZone> zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::shared_ptr<const TimeZone> saved_;
};

}  // namespace tavrik
