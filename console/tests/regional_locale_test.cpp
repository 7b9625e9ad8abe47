// The window's region as Qt's locales give it, through the shared formatter.
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "regional_locale.h"

namespace {

constexpr tavrik::LocalDateTime kAfternoon{2024, 5, 1, 14, 3, 7, 0};
constexpr tavrik::LocalDateTime kMorning{2024, 5, 1, 9, 3, 7, 0};
constexpr tavrik::LocalDateTime kMidnight{2024, 12, 31, 0, 0, 0, 0};
constexpr tavrik::LocalDateTime kJustAfterMidnight{2024, 12, 31, 0, 0, 1, 0};
constexpr tavrik::LocalDateTime kNoon{2024, 12, 31, 12, 0, 0, 0};

struct FormatCase {
    const char* locale;
    tavrik::LocalDateTime value;
    const char* shown;
};

TEST(FormatDateTime, WritesTheRegionsDateAndTimeInGregorianDatesAndLatinDigits) {
    const FormatCase cases[] = {
        // 12-hour clock, hours without a leading zero.
        {"en_US", kAfternoon, "5/1/24 2:03:07 PM"},
        {"en_US", kMorning, "5/1/24 9:03:07 AM"},
        {"en_US", kJustAfterMidnight, "12/31/24 12:00:01 AM"},
        {"en_US", kNoon, "12/31/24 12:00:00 PM"},
        {"en_US", kMidnight, "12/31/24"},
        // 24-hour clock with a leading zero.
        {"de_DE", kAfternoon, "01.05.24 14:03:07"},
        {"de_DE", kMorning, "01.05.24 09:03:07"},
        {"de_DE", kMidnight, "31.12.24"},
        // Its own calendar is not the Gregorian one, its own digits not 0-9.
        {"fa_IR", kMorning, "2024/5/1 9:03:07"},
        {"fa_IR", kMidnight, "2024/12/31"},
        {"ar_SA", kAfternoon, "1\u200f/5\u200f/2024 2:03:07 \u0645"},
        // The designator before the time; a time separator other than a colon.
        {"ko_KR", kAfternoon, "24. 5. 1. \uc624\ud6c4 2:03:07"},
        {"fi_FI", kAfternoon, "1.5.2024 14.03.07"},
        {"C", kAfternoon, "1 May 2024 14:03:07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDateTime(c.value, regionalSettingsFrom(QLocale(QString::fromUtf8(c.locale)))), c.shown)
            << c.locale << ' ' << c.value.hour << ':' << c.value.minute << ':' << c.value.second;
    }
}

TEST(FormatDateTime, AMillisecondPastMidnightIsNotMidnight) {
    const tavrik::LocalDateTime value{2024, 12, 31, 0, 0, 0, 1};
    EXPECT_EQ(formatDateTime(value, regionalSettingsFrom(QLocale(QStringLiteral("de_DE")))), "31.12.24 00:00:00");
}

TEST(FormatDateTime, WritesMonthAndDayNamesAndQuotedTextOfAPattern) {
    RegionalSettings region = regionalSettingsFrom(QLocale(QStringLiteral("en_US")));
    region.shortDatePattern = "ddd d MMM yyyy 'at''s' MM";
    EXPECT_EQ(formatDateTime(kMidnight, region), "Tue 31 Dec 2024 at's 12");
}

// The instant of a text at an end of the years 1 to 9999 may read locally in
// year 0 or 10000; its day still has a name.
TEST(FormatDateTime, NamesTheDaysOfYearsZeroAndTenThousand) {
    RegionalSettings region = regionalSettingsFrom(QLocale(QStringLiteral("en_US")));
    region.shortDatePattern = "ddd d MMM yyyy";
    EXPECT_EQ(formatDateTime({0, 12, 31, 0, 0, 0, 0}, region), "Sun 31 Dec 0000");
    EXPECT_EQ(formatDateTime({10000, 1, 1, 0, 0, 0, 0}, region), "Sat 1 Jan 10000");
    EXPECT_EQ(formatDateTime({1, 1, 1, 0, 0, 0, 0}, region), "Mon 1 Jan 0001");
}

TEST(RegionalSettingsFrom, ReadsTheSeparatorsAndClockChoices) {
    const RegionalSettings de = regionalSettingsFrom(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(de.dateSeparator, ".");
    EXPECT_EQ(de.timeSeparator, ":");
    EXPECT_EQ(de.decimalSeparator, ",");
    EXPECT_TRUE(de.hourLeadingZero);
    EXPECT_FALSE(de.twelveHour);

    const RegionalSettings us = regionalSettingsFrom(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(us.dateSeparator, "/");
    EXPECT_EQ(us.decimalSeparator, ".");
    EXPECT_FALSE(us.hourLeadingZero);
    EXPECT_TRUE(us.twelveHour);
    EXPECT_FALSE(us.designatorFirst);
    EXPECT_EQ(us.amDesignator, "AM");

    // The invisible direction mark before the slash is no separator.
    EXPECT_EQ(regionalSettingsFrom(QLocale(QStringLiteral("ar_SA"))).dateSeparator, "/");
    EXPECT_TRUE(regionalSettingsFrom(QLocale(QStringLiteral("ko_KR"))).designatorFirst);
    // "d MMM yyyy" has no separator of its own.
    EXPECT_EQ(regionalSettingsFrom(QLocale::c()).dateSeparator, "/");
}

TEST(ServiceRegionalFormat, HandsTheSeparatorsAndTheDisplayToTheServiceLibrary) {
    const RegionalSettings region = regionalSettingsFrom(QLocale(QStringLiteral("fa_IR")));
    const tavrik::RegionalFormat format = serviceRegionalFormat(region);
    EXPECT_EQ(format.dateSeparator, "/");
    EXPECT_EQ(format.timeSeparator, ":");
    EXPECT_EQ(format.decimalSeparator, "\u066b");
    EXPECT_EQ(format.formatDateTime(kMorning), "2024/5/1 9:03:07");
}

// The date separator is taken among ASCII punctuation: for every locale Qt
// knows, that is the first character of the short date pattern's literal
// text that Qt itself calls neither a letter, a number, a blank nor an
// invisible format mark.
TEST(RegionalSettingsFrom, FindsTheSeparatorQtsCharacterClassesFindInEveryLocale) {
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        const QString pattern = locale.dateFormat(QLocale::ShortFormat);
        QString expected = QStringLiteral("/");
        bool quoted = false;
        for (const QChar c : pattern) {
            if (c == u'\'') quoted = !quoted;
            const bool letter = !quoted && QStringLiteral("dMy").contains(c);
            if (c != u'\'' && !letter && !c.isLetterOrNumber() && !c.isSpace() && c.category() != QChar::Other_Format) {
                expected = c;
                break;
            }
        }
        EXPECT_EQ(regionalSettingsFrom(locale).dateSeparator, expected.toStdString())
            << locale.name().toStdString() << ' ' << pattern.toStdString();
    }
}

}  // namespace
