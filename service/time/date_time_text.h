// Reading the lexical form of a date-time into its components. The reading
// is lenient in the service's own way (ranges are not examined, trailing
// text is disregarded) and total: any byte string either reads or raises
// Error, never anything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrik {

struct DateTimeComponents {
    // A run of digits too long for an int fails the reading of its part.
    int year = 0;  // negative for a leading "-"
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string fraction;  // the digits after the point, as written
    bool offsetNegative = false;
    int offsetHours = 0;
    int offsetMinutes = 0;

    // The offset from UTC in minutes, negative west of UTC.
    std::int64_t offsetInMinutes() const;
};

// Raises Error "Invalid date string: %s", "Invalid time string: %s" or
// "Hour Offset portion of time invalid", the last two also for a number of
// their part too long for an int. An empty text reads as all zeros.
DateTimeComponents readDateTimeText(std::string_view text);

}  // namespace tavrik
