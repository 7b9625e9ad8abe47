// A zone of the time-zone database chosen by name (e.g. "Asia/Tehran"),
// independent of the process environment.
#pragma once

#include <string>

#include "tavrik/time_zone.h"

namespace date {
class time_zone;
}

namespace tavrik {

class NamedTimeZone final : public TimeZone {
public:
    // Raises Error "Unknown time zone: %s" when the database has no such zone.
    explicit NamedTimeZone(const std::string& name);
    LocalReadingInfo lookup(const LocalDateTime& reading) const override;
    ZoneOffset offsetAtInstant(std::int64_t utcSeconds) const override;

private:
    const date::time_zone* zone_;  // owned by the database, which lives as long as the process
};

}  // namespace tavrik
