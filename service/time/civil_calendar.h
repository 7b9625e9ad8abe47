// Proleptic Gregorian calendar arithmetic on local readings, by <chrono>.
#pragma once

#include <cstdint>

#include "tavrik/local_date_time.h"

namespace tavrik {

// Whether a reading is a real date and time of the years 1 to 9999.
bool isValidDateTime(const LocalDateTime& reading);

// Seconds since 1970-01-01T00:00:00 of a valid reading, its milliseconds dropped.
std::int64_t secondsFromCivil(const LocalDateTime& reading);

// The whole-second reading at a count of seconds since 1970-01-01T00:00:00.
// Its year may lie outside 1 to 9999; false when it does not even fit an int.
bool civilFromSeconds(std::int64_t seconds, LocalDateTime& reading);

}  // namespace tavrik
