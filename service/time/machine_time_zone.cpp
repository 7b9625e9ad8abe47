#include "tavrik/machine_time_zone.h"

#include <ctime>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "time/civil_calendar.h"

namespace tavrik {

ZoneOffset MachineTimeZone::offsetAtInstant(std::int64_t utcSeconds) const {
    tzset();  // localtime_r need not look at TZ again by itself
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm parts{};
    // Outside what the C library can convert there is no zone rule to apply.
    if (!localtime_r(&t, &parts)) return ZoneOffset{};
    return ZoneOffset{static_cast<int>(parts.tm_gmtoff), parts.tm_isdst > 0};
}

// The C library only converts instants to local time, so the reading is
// turned around: every offset the zone has within a day either side of the
// reading (taken as if it were UTC) is a candidate, and a candidate counts
// when the instant it implies really has that offset. No candidate means a
// gap, two mean an overlap. Offsets and changes are assumed to lie within a
// day, as they do in every zone in use.
LocalReadingInfo MachineTimeZone::lookup(const LocalDateTime& reading) const {
    const std::int64_t asUtc = secondsFromCivil(reading);

    std::vector<ZoneOffset> candidates;
    for (int step = -2; step <= 2; ++step) {
        const ZoneOffset offset = offsetAtInstant(asUtc + step * 43200);
        const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const ZoneOffset& c) {
            return c.seconds == offset.seconds && c.daylight == offset.daylight;
        });
        if (!known) candidates.push_back(offset);
    }

    std::vector<ZoneOffset> matches;
    for (const ZoneOffset& candidate : candidates) {
        const ZoneOffset actual = offsetAtInstant(asUtc - candidate.seconds);
        if (actual.seconds == candidate.seconds &&
            std::none_of(matches.begin(), matches.end(),
                         [&](const ZoneOffset& m) { return m.seconds == actual.seconds; }))
            matches.push_back(actual);
    }
    // The earlier instant, i.e. the larger offset, comes first.
    std::sort(matches.begin(), matches.end(),
              [](const ZoneOffset& a, const ZoneOffset& b) { return a.seconds > b.seconds; });

    LocalReadingInfo result;
    if (matches.empty()) {
        result.kind = LocalReadingInfo::Kind::nonexistent;
        result.first = offsetAtInstant(asUtc - 86400);
        result.second = offsetAtInstant(asUtc + 86400);
    } else {
        result.kind = matches.size() == 1 ? LocalReadingInfo::Kind::unique : LocalReadingInfo::Kind::ambiguous;
        result.first = matches.front();
        result.second = matches.back();
    }
    return result;
}

}  // namespace tavrik
