/*
 * Copies a locale's patterns, separator, designators and names into UTF-8 strings, from which the
 * shared overload then builds the settings.
 */
#include "regional_locale.h"

RegionalSource regionalSourceFrom(const QLocale& locale) {
    RegionalSource source;
    source.shortDatePattern = locale.dateFormat(QLocale::ShortFormat).toStdString();
    source.shortTimePattern = locale.timeFormat(QLocale::ShortFormat).toStdString();
    source.decimalSeparator = locale.decimalPoint().toStdString();
    source.amDesignator = locale.amText().toStdString();
    source.pmDesignator = locale.pmText().toStdString();
    RegionalNames& names = source.names;
    for (int month = 1; month <= 12; ++month) {
        // Qt counts months from 1, the array from 0.
        names.months[std::size_t(month - 1)] = locale.monthName(month, QLocale::LongFormat).toStdString();
        names.shortMonths[std::size_t(month - 1)] = locale.monthName(month, QLocale::ShortFormat).toStdString();
    }
    // Qt numbers the days from Monday (1) to Sunday (7).
    for (int day = 1; day <= 7; ++day) {
        // The remainder puts Sunday first: day 7 goes to index 0, while Monday stays at 1.
        names.days[std::size_t(day % 7)] = locale.dayName(day, QLocale::LongFormat).toStdString();
        names.shortDays[std::size_t(day % 7)] = locale.dayName(day, QLocale::ShortFormat).toStdString();
    }
    return source;
}

RegionalSettings regionalSettingsFrom(const QLocale& locale) {
    // The RegionalSource argument picks the other overload, so this does not call itself.
    return regionalSettingsFrom(regionalSourceFrom(locale));
}
