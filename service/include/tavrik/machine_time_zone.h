// The machine's local time zone as the C library defines it: the TZ
// environment variable when set (a zone name, ":name", or a POSIX rule such
// as "EST5EDT"), otherwise /etc/localtime. TZ is read again at every lookup,
// so a change of it takes effect at once.
#pragma once

#include "tavrik/time_zone.h"

namespace tavrik {

class MachineTimeZone final : public TimeZone {
public:
    LocalReadingInfo lookup(const LocalDateTime& reading) const override;
    ZoneOffset offsetAtInstant(std::int64_t utcSeconds) const override;
};

}  // namespace tavrik
