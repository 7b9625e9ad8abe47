// The formatter on settings given as plain strings; the regions' own data
// are read by the window (console/tests) and by tavrik (cli/tests).
#include <gtest/gtest.h>

#include "regional_display.h"

namespace {

// Year, month, day, hour, minute, second and millisecond, in this order.
constexpr tavrik::LocalDateTime kAfternoon{2024, 5, 1, 14, 3, 7, 0};
constexpr tavrik::LocalDateTime kMorning{2024, 5, 1, 9, 3, 7, 0};
// With every time field at zero the formatter leaves the time out, which lets the name tests below
// look at the date alone.
constexpr tavrik::LocalDateTime kMidnight{2024, 12, 31, 0, 0, 0, 0};

// The days start with Sunday, and the weekday tests below count on that order.
RegionalNames englishNames() {
    return {{"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
             "November", "December"},
            {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
            {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
            {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}};
}

// The decimal separator is fixed to a point because the dates do not depend on it. A case passes
// designators only when it needs others than AM and PM.
RegionalSettings region(const char* date, const char* time, const char* am = "AM", const char* pm = "PM") {
    return regionalSettingsFrom(RegionalSource{date, time, ".", am, pm, englishNames()});
}

TEST(RegionalSettingsFrom, ReadsTheSeparatorsAndClockChoicesFromThePatterns) {
    const struct {
        const char* date;
        const char* time;
        const char* dateSeparator;
        const char* timeSeparator;
        bool leadingZero, twelveHour, designatorFirst;
        const char* gap;
    } cases[] = {
        {"dd.MM.yy", "HH:mm", ".", ":", true, false, false, " "},
        {"M/d/yy", "h:mm AP", "/", ":", false, true, false, " "},
        {"yy. M. d.", "AP h:mm", ".", ":", false, true, true, " "},
        {"d.M.yyyy", "H.mm", ".", ".", false, false, false, " "},
        {"d\u200f/M\u200f/yyyy", "h:mm\u00a0ap", "/", ":", false, true, false, "\u00a0"},
        // Quoted words and names give no separator; the slash stands in.
        {"d MMM yyyy", "HH:mm:ss", "/", ":", true, false, false, " "},
        {"d.MM.yy 'г'.", "H:mm 'ч'.", ".", ":", false, false, false, " "},
        {"'y'yyyy-MM-dd", "hh:mmAP", "-", ":", true, true, false, ""},
        // No hour at all: the defaults.
        {"dd/MM/yyyy", "", "/", ":", false, false, false, " "},
    };
    for (const auto& c : cases) {
        // Both patterns are read in one go, so a case also shows that the date's separator does
        // not leak into the time's: "d.M.yyyy" with "HH:mm" must keep the colon.
        const RegionalSettings r = region(c.date, c.time);
        EXPECT_EQ(r.dateSeparator, c.dateSeparator) << c.date;
        EXPECT_EQ(r.timeSeparator, c.timeSeparator) << c.time;
        EXPECT_EQ(r.hourLeadingZero, c.leadingZero) << c.time;
        EXPECT_EQ(r.twelveHour, c.twelveHour) << c.time;
        EXPECT_EQ(r.designatorFirst, c.designatorFirst) << c.time;
        EXPECT_EQ(r.designatorGap, c.gap) << c.time;
    }
}

// The date follows its pattern, but the time is put together from the clock choices and ends in
// seconds even where the pattern has none. On the twelve-hour clock 14 becomes 2 PM, while 0 and
// 12 both read 12, told apart by AM and PM. Midnight to the millisecond shows the date alone.
TEST(FormatDateTime, WritesTheDateByThePatternAndTheTimeByTheClockChoices) {
    const struct {
        RegionalSettings region;
        tavrik::LocalDateTime value;
        const char* shown;
    } cases[] = {
        {region("M/d/yy", "h:mm AP"), kAfternoon, "5/1/24 2:03:07 PM"},
        {region("M/d/yy", "h:mm AP"), {2024, 12, 31, 0, 0, 1, 0}, "12/31/24 12:00:01 AM"},
        {region("M/d/yy", "h:mm AP"), {2024, 12, 31, 12, 0, 0, 0}, "12/31/24 12:00:00 PM"},
        {region("M/d/yy", "h:mm AP"), kMidnight, "12/31/24"},
        {region("dd.MM.yy", "HH:mm"), kMorning, "01.05.24 09:03:07"},
        {region("yy. M. d.", "AP h:mm", "\uc624\uc804", "\uc624\ud6c4"), kAfternoon, "24. 5. 1. \uc624\ud6c4 2:03:07"},
        {region("d.M.yyyy", "H.mm"), kAfternoon, "1.5.2024 14.03.07"},
        {region("y/M/d", "H:mm"), kMorning, "2024/5/1 9:03:07"},
        // A millisecond past midnight is not midnight.
        {region("dd.MM.yy", "HH:mm"), {2024, 12, 31, 0, 0, 0, 1}, "31.12.24 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateTime(c.value, c.region), c.shown) << c.region.shortDatePattern << ' ' << c.value.hour;
}

// Three letters give the short name and four the full one, while "MM" stays a number. Within
// quotes a doubled quote stands for one, so 'at''s' reads at's.
TEST(FormatDateTime, WritesMonthAndDayNamesAndQuotedTextOfAPattern) {
    EXPECT_EQ(formatDateTime(kMidnight, region("ddd d MMM yyyy 'at''s' MM", "")), "Tue 31 Dec 2024 at's 12");
    EXPECT_EQ(formatDateTime(kMidnight, region("dddd, MMMM d", "")), "Tuesday, December 31");
}

// The instant of a text at an end of the years 1 to 9999 may read locally in
// year 0 or 10000; its day still has a name.
TEST(FormatDateTime, NamesTheDaysOfYearsZeroAndTenThousand) {
    const RegionalSettings named = region("ddd d MMM yyyy", "");
    // Year 0 counts as a year like the others: its last day is the one before Monday, 1 January of
    // year 1, hence a Sunday. Years are filled up to four digits, and 10000 takes five.
    EXPECT_EQ(formatDateTime({0, 12, 31, 0, 0, 0, 0}, named), "Sun 31 Dec 0000");
    EXPECT_EQ(formatDateTime({10000, 1, 1, 0, 0, 0, 0}, named), "Sat 1 Jan 10000");
    EXPECT_EQ(formatDateTime({1, 1, 1, 0, 0, 0, 0}, named), "Mon 1 Jan 0001");
    // 2000 is divisible by 400 and so has a leap day, which a rule that drops every century year
    // would miss.
    EXPECT_EQ(formatDateTime({2000, 2, 29, 0, 0, 0, 0}, named), "Tue 29 Feb 2000");
    EXPECT_EQ(formatDateTime({1970, 1, 1, 0, 0, 0, 0}, named), "Thu 1 Jan 1970");
}

TEST(ServiceRegionalFormat, HandsTheSeparatorsAndTheDisplayToTheServiceLibrary) {
    // The decimal separator is not a point, so a fixed point in the conversion would fail. The
    // designators are empty because "H:mm" uses none.
    RegionalSource source{"y/M/d", "H:mm", "\u066b", "", "", englishNames()};
    const tavrik::RegionalFormat format = serviceRegionalFormat(regionalSettingsFrom(source));
    EXPECT_EQ(format.dateSeparator, "/");
    EXPECT_EQ(format.timeSeparator, ":");
    EXPECT_EQ(format.decimalSeparator, "\u066b");
    // The format carries a callable bound to the region, so the receiver can write a date without
    // the settings at hand.
    EXPECT_EQ(format.formatDateTime(kMorning), "2024/5/1 9:03:07");
}

}  // namespace
