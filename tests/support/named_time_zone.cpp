/*
 * Answers time-zone questions from the date library's database. The constructor finds the zone
 * once; both queries then read its rules and turn them into the project's own types through
 * offsetOf.
 */
#include "named_time_zone.h"

#include <date/tz.h>

#include <chrono>
#include <exception>

#include "tavrik/errors.h"

namespace tavrik {

namespace {

// The offset is in seconds and already includes daylight saving; a nonzero save only sets the
// flag.
ZoneOffset offsetOf(const date::sys_info& info) {
    return ZoneOffset{static_cast<int>(info.offset.count()), info.save.count() != 0};
}

}  // namespace

NamedTimeZone::NamedTimeZone(const std::string& name) : zone_(nullptr) {
    try {
        zone_ = date::locate_zone(name);
    } catch (const std::exception&) {
        zone_ = nullptr;
    }
    if (!zone_) throw Error("Unknown time zone: " + name);
}

LocalReadingInfo NamedTimeZone::lookup(const LocalDateTime& reading) const {
    using namespace std::chrono;
    const local_days day{year{reading.year} / reading.month / reading.day};
    const date::local_seconds local{seconds{day.time_since_epoch()} + hours{reading.hour} + minutes{reading.minute} +
                                    seconds{reading.second}};
    const date::local_info info = zone_->get_info(local);
    LocalReadingInfo result;
    switch (info.result) {
        case date::local_info::unique:
            result.kind = LocalReadingInfo::Kind::unique;
            break;
        case date::local_info::ambiguous:
            result.kind = LocalReadingInfo::Kind::ambiguous;
            break;
        // A reading skipped when clocks go forward. If 02:30 falls in a jump from UTC+1 to UTC+2,
        // first holds 3600 and second 7200.
        default:
            result.kind = LocalReadingInfo::Kind::nonexistent;
            break;
    }
    result.first = offsetOf(info.first);
    // The library fills info.second only around a transition, so a unique reading repeats its one
    // offset.
    result.second = info.result == date::local_info::unique ? result.first : offsetOf(info.second);
    return result;
}

ZoneOffset NamedTimeZone::offsetAtInstant(std::int64_t utcSeconds) const {
    return offsetOf(zone_->get_info(date::sys_seconds{std::chrono::seconds{utcSeconds}}));
}

}  // namespace tavrik
