// The region's way of writing a date and time, read from a Qt locale, and the
// display of a local date-time in it. Only the pattern, the separators, the
// designators and the leading-zero and 12-hour choices come from the region:
// dates stay Gregorian and digits stay 0-9 whatever the region's own calendar
// and digits are.
#pragma once

#include <QLocale>
#include <QString>

#include "tavrik/local_date_time.h"
#include "tavrik/regional_format.h"

struct RegionalSettings {
    QLocale locale;            // for month and day names
    QString shortDatePattern;  // Qt's pattern letters: d, M, y and quoted text
    QString dateSeparator;
    QString timeSeparator;
    QString decimalSeparator;
    bool hourLeadingZero = false;
    bool twelveHour = false;
    bool designatorFirst = false;  // "AM 1:05:00" rather than "1:05:00 AM"
    QString designatorGap = QStringLiteral(" ");
    QString amDesignator;
    QString pmDesignator;
};

RegionalSettings regionalSettingsFrom(const QLocale& locale);

// The same settings as the service library takes them: separators and the
// user's way of writing a date and time, for the texts of its errors.
tavrik::RegionalFormat serviceRegionalFormat(const RegionalSettings& region);

// The region's short date; then, unless the time is exactly midnight, a space
// and the time in hours, minutes and seconds.
QString formatDateTime(const tavrik::LocalDateTime& value, const RegionalSettings& region);
