// The region's way of writing a date and time, and the display of a local
// date-time in it. The window reads the region from Qt's locale, tavrik from
// the C library's; both hand it over as plain UTF-8 strings. Only the
// pattern, the separators, the designators, the names and the leading-zero
// and 12-hour choices come from the region: dates stay Gregorian and digits
// stay 0-9 whatever the region's own calendar and digits are.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tavrik/local_date_time.h"
#include "tavrik/regional_format.h"

// Month names from January, day names from Sunday.
struct RegionalNames {
    std::array<std::string, 12> months, shortMonths;
    std::array<std::string, 7> days, shortDays;
};

// What a region says, as its source gives it. The patterns use Qt's pattern
// letters: d, M, y for the date; h, H, m, s and AP or ap for the time; text
// between single quotes is literal, and two quotes stand for one.
struct RegionalSource {
    std::string shortDatePattern;
    std::string shortTimePattern;
    std::string decimalSeparator;
    std::string amDesignator;
    std::string pmDesignator;
    RegionalNames names;
};

struct RegionalSettings {
    RegionalNames names;
    std::string shortDatePattern;
    std::string dateSeparator;
    std::string timeSeparator;
    std::string decimalSeparator;
    bool hourLeadingZero = false;
    bool twelveHour = false;
    bool designatorFirst = false;  // "AM 1:05:00" rather than "1:05:00 AM"
    std::string designatorGap = " ";
    std::string amDesignator;
    std::string pmDesignator;
};

// The date separator is the first visible separator in the date pattern's
// literal text ("/" when it has none); the time pattern gives the hour's
// width, the separator before the minutes and, for a 12-hour clock, where the
// designator stands.
RegionalSettings regionalSettingsFrom(const RegionalSource& source);

// The same settings as the service library takes them: separators and the
// user's way of writing a date and time, for the texts of its errors.
tavrik::RegionalFormat serviceRegionalFormat(const RegionalSettings& region);

// The region's short date; then, unless the time is exactly midnight, a space
// and the time in hours, minutes and seconds.
std::string formatDateTime(const tavrik::LocalDateTime& value, const RegionalSettings& region);
