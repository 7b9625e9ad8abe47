// Proleptic Gregorian calendar arithmetic on plain numbers, valid far beyond
// the years 1 to 9999 so that intermediate results never overflow.
#pragma once

#include <cstdint>

#include "tavrik/local_date_time.h"

namespace tavrik {

bool isLeapYear(std::int64_t year);
int daysInMonth(std::int64_t year, int month);  // month 1 to 12

// Days since 1970-01-01 of a date (month 1 to 12, day 1 to 31), and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

// Whether a reading is a real date and time of the years 1 to 9999.
bool isValidDateTime(const LocalDateTime& reading);

// Seconds since 1970-01-01T00:00:00 of a valid reading, its milliseconds dropped.
std::int64_t secondsFromCivil(const LocalDateTime& reading);

// The whole-second reading at a count of seconds since 1970-01-01T00:00:00.
// Its year may lie outside 1 to 9999; false when it does not even fit an int.
bool civilFromSeconds(std::int64_t seconds, LocalDateTime& reading);

}  // namespace tavrik
