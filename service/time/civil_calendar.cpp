/*
 * Converts between calendar readings and seconds since 1970 by way of day numbers, leaving month
 * lengths and leap years to <chrono>. No time zone enters in either direction, and a day always
 * counts 86400 seconds. secondsFromCivil checks nothing itself, so a doubtful reading has to pass
 * isValidDateTime first.
 */
#include "time/civil_calendar.h"

#include <chrono>
#include <limits>

namespace tavrik {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

year_month_day dateOf(const LocalDateTime& r) {
    return year_month_day{std::chrono::year{r.year}, std::chrono::month{unsigned(r.month)},
                          std::chrono::day{unsigned(r.day)}};
}

// Division that rounds down, so that instants before 1970 fall on the right day.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

// The range checks must precede dateOf, since <chrono> keeps months and days in a small type where
// a large number could wrap into a valid one. ok() then refuses dates such as 30 February.
// Milliseconds are not examined.
bool isValidDateTime(const LocalDateTime& r) {
    return r.year >= 1 && r.year <= 9999 && r.month >= 1 && r.month <= 12 && r.day >= 1 && r.day <= 31 &&
           dateOf(r).ok() && r.hour >= 0 && r.hour < 24 && r.minute >= 0 && r.minute < 60 && r.second >= 0 &&
           r.second < 60;
}

std::int64_t secondsFromCivil(const LocalDateTime& r) {
    const std::int64_t dayNumber = sys_days{dateOf(r)}.time_since_epoch().count();
    return dayNumber * 86400 + r.hour * 3600 + r.minute * 60 + r.second;
}

bool civilFromSeconds(std::int64_t seconds, LocalDateTime& reading) {
    // Whole 400-year eras (146097 days each, the calendar's cycle) are taken
    // out first, so that <chrono>'s years, which end at 32767, never overflow.
    constexpr std::int64_t kEraDays = 146097;
    // For -1 second this gives day -1 and inDay 86399, hence 1969-12-31T23:59:59.
    const std::int64_t dayNumber = floorDiv(seconds, 86400);
    const std::int64_t inDay = seconds - dayNumber * 86400;
    const std::int64_t era = floorDiv(dayNumber, kEraDays);
    const year_month_day date{sys_days{days{dayNumber - era * kEraDays}}};
    const std::int64_t year = std::int64_t(int(date.year())) + era * 400;
    // On failure the caller's reading is left untouched.
    if (year < std::numeric_limits<int>::min() || year > std::numeric_limits<int>::max()) return false;
    reading = LocalDateTime{int(year),
                            int(unsigned(date.month())),
                            int(unsigned(date.day())),
                            int(inDay / 3600),
                            int(inDay / 60 % 60),
                            int(inDay % 60),
                            0};
    return true;
}

}  // namespace tavrik
