#include "tavrik/date_time.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tavrik/current_time_zone.h"
#include "tavrik/errors.h"
#include "tavrik/regional_format.h"
#include "time/civil_calendar.h"
#include "time/date_time_text.h"
#include "time/local_offset.h"

namespace tavrik {

namespace {

// "'y/m/d h:m:s.ms' is not a valid date and time" with the user's separators,
// every number plain, without leading zeros.
[[noreturn]] void throwNotValid(const LocalDateTime& r) {
    const RegionalFormat format = currentRegionalFormat();
    const std::string listed = std::to_string(r.year) + format.dateSeparator + std::to_string(r.month) +
                               format.dateSeparator + std::to_string(r.day) + " " + std::to_string(r.hour) +
                               format.timeSeparator + std::to_string(r.minute) + format.timeSeparator +
                               std::to_string(r.second) + format.decimalSeparator + std::to_string(r.millisecond);
    throw Error("'" + listed + "' is not a valid date and time");
}

}  // namespace

DateTimeValue::DateTimeValue() : text_("0001-01-01T00:00:00") {}

void DateTimeValue::setFromLocal(const LocalDateTime& reading) { setFromLocal(reading, *currentTimeZone()); }

void DateTimeValue::setFromLocal(const LocalDateTime& r, const TimeZone& zone) {
    if (!isValidDateTime(r) || r.millisecond < 0 || r.millisecond > 999) throwNotValid(r);
    const int offset = localOffsetMinutes(zone, r);

    char text[64];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", r.year, r.month, r.day, r.hour,
                               r.minute, r.second, r.millisecond);
    if (offset == 0) {
        std::snprintf(text + length, sizeof text - length, "Z");
    } else {
        const int magnitude = std::abs(offset);
        std::snprintf(text + length, sizeof text - length, "%c%02d:%02d", offset > 0 ? '+' : '-', magnitude / 60,
                      magnitude % 60);
    }
    text_ = text;
}

void DateTimeValue::takeText(std::string text) {
    readDateTimeText(text);
    text_ = std::move(text);
}

LocalDateTime DateTimeValue::toLocal() const { return toLocal(*currentTimeZone()); }

LocalDateTime DateTimeValue::toLocal(const TimeZone& zone) const {
    const DateTimeComponents c = readDateTimeText(text_);
    const LocalDateTime stated{c.year, c.month, c.day, c.hour, c.minute, c.second, 0};
    if (!isValidDateTime(stated)) throwNotValid(stated);

    // The local offset is the one in force at the instant the text names, so
    // that instants near a daylight-saving change land on the right side of
    // it. It is cut to whole minutes, as when a value is set.
    const std::int64_t instant = secondsFromCivil(stated) - c.offsetInMinutes() * 60;
    LocalDateTime local;
    // A text of the years 1 to 9999 with an offset of at most two days names
    // an instant within two days of those years; its local reading may fall
    // in year 0 or 10000, and is given so. An offset beyond that is no
    // offset any zone has.
    constexpr std::int64_t kMargin = 2 * 86400;
    if (instant < secondsFromCivil(LocalDateTime{1, 1, 1, 0, 0, 0, 0}) - kMargin ||
        instant > secondsFromCivil(LocalDateTime{9999, 12, 31, 23, 59, 59, 0}) + kMargin) {
        civilFromSeconds(instant, local);
        throwNotValid(local);
    }
    const std::int64_t offsetMinutes = zone.offsetAtInstant(instant).seconds / 60;
    civilFromSeconds(instant + offsetMinutes * 60, local);
    return local;
}

}  // namespace tavrik
