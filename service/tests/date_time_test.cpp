// The date-time value: setting from and converting to local clock readings in
// zones chosen by name, its error texts, and the regional settings they use.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "error_cases.h"
#include "named_time_zone.h"
#include "tavrik/current_time_zone.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "tavrik/regional_format.h"

namespace tavrik {
namespace {

// Checks that a date-time value, which shows itself as text, turns local clock readings into text
// with an offset and turns text back into a local reading. Table cases name a zone, and this
// helper builds each zone on first use and keeps it in a static map, so the returned references
// stay valid for the whole run. Setting goes from reading and zone to text. Converting goes from
// text to an instant and then to the zone's clock. The regional format and the zone in force are
// shared settings, so tests change them only while a scope object is alive to put them back.
const TimeZone& namedZone(const std::string& name) {
    static std::map<std::string, std::unique_ptr<NamedTimeZone>> zones;
    auto& zone = zones[name];
    if (!zone) zone = std::make_unique<NamedTimeZone>(name);
    return *zone;
}

// Every test starts from the default regional settings.
class DateTimeValueTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so a test may call setRegionalFormat
    // freely: the change ends with the fixture and does not reach the next test.
    ScopedRegionalFormat regional_{RegionalFormat{}};
};

TEST_F(DateTimeValueTest, NewValueHoldsYearOne) {
    DateTimeValue value;
    EXPECT_EQ(value.text(), "0001-01-01T00:00:00");
    EXPECT_EQ(value.toLocal(namedZone("UTC")), (LocalDateTime{1, 1, 1, 0, 0, 0, 0}));
}

struct SetCase {
    const char* zone;
    LocalDateTime reading;
    // The whole expected text, offset included, so a wrong choice of offset shows up as well as a
    // wrong digit.
    const char* text;
};

// GoogleTest finds this overload through the argument's namespace and uses it to name the case in
// its output; without it the struct would be printed as raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.zone << " -> " << c.text; }

class SetsFromLocal : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetsFromLocal, WritesTheReadingAndTheLocalOffset) {
    DateTimeValue value;
    value.setFromLocal(GetParam().reading, namedZone(GetParam().zone));
    EXPECT_EQ(value.text(), GetParam().text);
}

// The repeated and cut-off cases pin the choice of offset. New York's 01:30 on 3 November 2024
// happens first at -04:00 and again at -05:00, and the second is written. New York's offset in
// 1850 is -04:56:02; cutting goes toward zero and gives -04:56, where rounding down would give
// -04:57.
INSTANTIATE_TEST_SUITE_P(
    Zones, SetsFromLocal,
    ::testing::Values(SetCase{"Asia/Tehran", {2024, 5, 1, 14, 3, 7, 45}, "2024-05-01T14:03:07.045+03:30"},
                      SetCase{"UTC", {2024, 5, 1, 14, 3, 7, 45}, "2024-05-01T14:03:07.045Z"},
                      SetCase{"America/Bogota", {2024, 5, 1, 14, 3, 7, 45}, "2024-05-01T14:03:07.045-05:00"},
                      // Whole seconds still get three digits; the year four.
                      SetCase{"UTC", {2024, 5, 1, 14, 3, 7, 0}, "2024-05-01T14:03:07.000Z"},
                      SetCase{"UTC", {1, 1, 1, 0, 0, 0, 999}, "0001-01-01T00:00:00.999Z"},
                      SetCase{"Asia/Tehran", {9999, 12, 31, 23, 59, 59, 999}, "9999-12-31T23:59:59.999+03:30"},
                      SetCase{"Asia/Kolkata", {2024, 1, 2, 3, 4, 5, 6}, "2024-01-02T03:04:05.006+05:30"},
                      SetCase{"America/St_Johns", {2024, 1, 15, 12, 0, 0, 0}, "2024-01-15T12:00:00.000-03:30"},
                      SetCase{"Pacific/Kiritimati", {2024, 1, 15, 12, 0, 0, 0}, "2024-01-15T12:00:00.000+14:00"},
                      // Daylight saving is included.
                      SetCase{"America/New_York", {2024, 1, 15, 12, 0, 0, 0}, "2024-01-15T12:00:00.000-05:00"},
                      SetCase{"America/New_York", {2024, 7, 15, 12, 0, 0, 0}, "2024-07-15T12:00:00.000-04:00"},
                      SetCase{"Europe/Berlin", {2024, 7, 15, 12, 0, 0, 0}, "2024-07-15T12:00:00.000+02:00"},
                      // Just outside the gap.
                      SetCase{"America/New_York", {2024, 3, 10, 1, 59, 59, 999}, "2024-03-10T01:59:59.999-05:00"},
                      SetCase{"America/New_York", {2024, 3, 10, 3, 0, 0, 0}, "2024-03-10T03:00:00.000-04:00"},
                      // A reading that occurs twice takes standard time.
                      SetCase{"America/New_York", {2024, 11, 3, 1, 30, 0, 0}, "2024-11-03T01:30:00.000-05:00"},
                      SetCase{"Europe/Berlin", {2024, 10, 27, 2, 30, 0, 0}, "2024-10-27T02:30:00.000+01:00"},
                      // A change of standard offset: the offset after it is standard now.
                      SetCase{"Europe/Moscow", {2014, 10, 26, 1, 30, 0, 0}, "2014-10-26T01:30:00.000+03:00"},
                      // Zones whose offset has seconds: the fraction of a minute is cut off.
                      SetCase{"Europe/Amsterdam", {1900, 1, 1, 12, 0, 0, 0}, "1900-01-01T12:00:00.000+00:19"},
                      SetCase{"America/New_York", {1850, 1, 1, 12, 0, 0, 0}, "1850-01-01T12:00:00.000-04:56"}));

struct ToLocalCase {
    const char* zone;
    const char* text;
    // The milliseconds are zero in every row, because the conversion drops the fraction instead of
    // rounding it: .999 does not carry into the next second.
    LocalDateTime local;
};

void PrintTo(const ToLocalCase& c, std::ostream* os) { *os << c.zone << " <- " << c.text; }

class ConvertsToLocal : public ::testing::TestWithParam<ToLocalCase> {};

TEST_P(ConvertsToLocal, InWholeSeconds) {
    DateTimeValue value;
    value.takeText(GetParam().text);
    // Checked before converting, so that a failure separates a text altered on the way in from a
    // wrong conversion.
    EXPECT_EQ(value.text(), GetParam().text);
    EXPECT_EQ(value.toLocal(namedZone(GetParam().zone)), GetParam().local);
}

// The text's offset is subtracted to reach UTC, then the zone's offset is added: 10:00 at +05:00
// is 05:00 UTC, which is 08:30 in Tehran. The quirks of reading carry through. In "+0030" the
// whole run of digits is hours, so 30 hours before 1 March 01:00 is 28 February 19:00, across the
// leap day. "+03:90" is 3 hours plus 90 minutes, so 10:00 becomes 05:30. A blank before the offset
// makes it zero, so 10:00 becomes 13:30 in Tehran.
INSTANTIATE_TEST_SUITE_P(
    Zones, ConvertsToLocal,
    ::testing::Values(ToLocalCase{"Asia/Tehran", "2024-05-01T10:00:00Z", {2024, 5, 1, 13, 30, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01T10:00:00", {2024, 5, 1, 13, 30, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01T10:00:00+05:00", {2024, 5, 1, 8, 30, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01T10:00:00.75+03:30", {2024, 5, 1, 10, 0, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01", {2024, 5, 1, 3, 30, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01T10:00:00.1234567+03:30", {2024, 5, 1, 10, 0, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01T06:30:00Z", {2024, 5, 1, 10, 0, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01T10", {2024, 5, 1, 13, 30, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "2024-05-01T10:00:00 +03:30", {2024, 5, 1, 13, 30, 0, 0}},
                      ToLocalCase{"UTC", "2024-05-01T10:00:00Z", {2024, 5, 1, 10, 0, 0, 0}},
                      ToLocalCase{"UTC", "2024-05-01T10:00:00+05:00", {2024, 5, 1, 5, 0, 0, 0}},
                      ToLocalCase{"UTC", "2024-05-01T10:00:00.999-03:30", {2024, 5, 1, 13, 30, 0, 0}},
                      ToLocalCase{"UTC", "2024-05-01", {2024, 5, 1, 0, 0, 0, 0}},
                      ToLocalCase{"America/Bogota", "2024-05-01T10:00:00Z", {2024, 5, 1, 5, 0, 0, 0}},
                      ToLocalCase{"America/Bogota", "2024-05-01T10:00:00-05:00", {2024, 5, 1, 10, 0, 0, 0}},
                      ToLocalCase{"America/Bogota", "2024-05-01T00:00:00+00:00", {2024, 4, 30, 19, 0, 0, 0}},
                      // Shifts of any size, across month and year ends.
                      ToLocalCase{"UTC", "2024-12-31T23:00:00-02:00", {2025, 1, 1, 1, 0, 0, 0}},
                      ToLocalCase{"UTC", "2024-03-01T01:00:00+0030", {2024, 2, 28, 19, 0, 0, 0}},
                      ToLocalCase{"UTC", "2024-05-01T10:00:00+03:90", {2024, 5, 1, 5, 30, 0, 0}},
                      ToLocalCase{"UTC", "0001-01-01T00:00:00", {1, 1, 1, 0, 0, 0, 0}},
                      // A valid text names an instant whatever year its local reading
                      // falls in (Tehran's offset in year 1 is its local mean time,
                      // +03:25:44, cut to minutes).
                      ToLocalCase{"Asia/Tehran", "9999-12-31T23:00:00Z", {10000, 1, 1, 2, 30, 0, 0}},
                      ToLocalCase{"Asia/Tehran", "0001-01-01T00:00:00+05:00", {0, 12, 31, 22, 25, 0, 0}},
                      ToLocalCase{"UTC", "9999-12-31T23:00:00-05:00", {10000, 1, 1, 4, 0, 0, 0}},
                      ToLocalCase{"America/Bogota", "9999-12-31T23:00:00-05:00", {9999, 12, 31, 23, 0, 0, 0}},
                      ToLocalCase{"UTC", "0001-01-01T00:00:00+05:00", {0, 12, 31, 19, 0, 0, 0}},
                      // Daylight saving of the instant named.
                      ToLocalCase{"America/New_York", "2024-07-01T12:00:00Z", {2024, 7, 1, 8, 0, 0, 0}},
                      ToLocalCase{"America/New_York", "2024-01-01T12:00:00Z", {2024, 1, 1, 7, 0, 0, 0}},
                      ToLocalCase{"Europe/Berlin", "2024-07-01T12:00:00Z", {2024, 7, 1, 14, 0, 0, 0}},
                      // Near a change the instant decides: a text carrying the zone's own
                      // offset keeps its clock time, in the overlap on either side.
                      ToLocalCase{"America/New_York", "2024-11-03T01:30:00-04:00", {2024, 11, 3, 1, 30, 0, 0}},
                      ToLocalCase{"America/New_York", "2024-11-03T01:30:00-05:00", {2024, 11, 3, 1, 30, 0, 0}},
                      ToLocalCase{"America/New_York", "2024-11-03T01:30:00Z", {2024, 11, 2, 21, 30, 0, 0}},
                      // A clock reading that is in the gap locally is still a real instant.
                      ToLocalCase{"America/New_York", "2024-03-10T02:30:00Z", {2024, 3, 9, 21, 30, 0, 0}},
                      ToLocalCase{"America/New_York", "2024-03-10T07:30:00Z", {2024, 3, 10, 3, 30, 0, 0}}));

// Setting then converting back gives the reading in whole seconds.
TEST_F(DateTimeValueTest, RoundTripsThroughTheText) {
    // Both directions must cut the zone's offset to minutes in the same way. New York's midnight
    // on 1 June 1850 is written with -04:56, which is 04:56:00 UTC; adding the full -04:56:02 on
    // the way back would give 23:59:58 of the day before.
    for (const char* zone : {"Asia/Tehran", "UTC", "America/New_York", "Europe/Berlin", "America/Bogota"}) {
        for (const LocalDateTime& reading :
             {LocalDateTime{2024, 5, 1, 14, 3, 7, 45}, LocalDateTime{2024, 11, 3, 1, 30, 0, 500},
              LocalDateTime{2024, 12, 31, 23, 59, 59, 999}, LocalDateTime{1850, 6, 1, 0, 0, 0, 0}}) {
            DateTimeValue value;
            value.setFromLocal(reading, namedZone(zone));
            LocalDateTime whole = reading;
            // The text keeps the milliseconds but toLocal does not return them, so they are the
            // one field allowed to differ.
            whole.millisecond = 0;
            EXPECT_EQ(value.toLocal(namedZone(zone)), whole) << zone << " " << value.text();
        }
    }
}

TEST_F(DateTimeValueTest, TakeTextStoresTheTextUnchanged) {
    DateTimeValue value;
    // One value takes all the texts in turn, so each must fully replace the one before, the empty
    // text included. Month 13 is accepted here because ranges are examined only when converting.
    for (const char* text : {"2024-05-01T10:00:00.1234567+03:30", "2024-13-01T00:00:00Z", "",
                             "2024-05-01T10:00:00 +03:30 and more", "-0044"}) {
        value.takeText(text);
        EXPECT_EQ(value.text(), text);
    }
}

TEST_F(DateTimeValueTest, TakeTextRaisesReadingErrorsAndKeepsTheText) {
    DateTimeValue value;
    value.takeText("2024-05-01T10:00:00Z");
    // An error in the date or time names only the part that failed, split at the "T". A bad minute
    // in the offset has a fixed message that quotes nothing.
    EXPECT_EQ(messageOf([&] { value.takeText("2024-05-01T10+03:00"); }), "Invalid time string: 10+03:00");
    EXPECT_EQ(messageOf([&] { value.takeText("245T10"); }), "Invalid date string: 245");
    EXPECT_EQ(messageOf([&] { value.takeText("2024-05-01T10:00+03:x"); }), "Hour Offset portion of time invalid");
    // One check after three failures is enough: if any of them had stored its text, the first one
    // would no longer be here.
    EXPECT_EQ(value.text(), "2024-05-01T10:00:00Z");
}

class RejectsComponents : public ::testing::TestWithParam<TextAndMessage> {};

// Taken without error, but no valid date and time to convert.
TEST_P(RejectsComponents, WhenConverting) {
    // This suite does not derive from DateTimeValueTest, so it sets the default format itself; the
    // separators in the expected messages depend on it.
    ScopedRegionalFormat regional{RegionalFormat{}};
    DateTimeValue value;
    value.takeText(GetParam().text);
    // These texts pass takeText, so the error can only come from the conversion.
    EXPECT_EQ(messageOf([&] { value.toLocal(namedZone("Asia/Tehran")); }), GetParam().message);
}

// The message shows the numbers as read, without leading zeros. Parts absent from the text appear
// as 0, and the fraction is shown as 0 even when the text has one: "10:00:60.5" becomes
// "10:0:60.0". In the last row 23:00 plus 49 hours is 3 January 10000 at 0:00, and that UTC
// reading is named instead of the text's own.
INSTANTIATE_TEST_SUITE_P(
    Texts, RejectsComponents,
    ::testing::Values(TextAndMessage{"2024-13-01T00:00:00Z", "'2024/13/1 0:0:0.0' is not a valid date and time"},
                      TextAndMessage{"", "'0/0/0 0:0:0.0' is not a valid date and time"},
                      TextAndMessage{"2024", "'2024/0/0 0:0:0.0' is not a valid date and time"},
                      TextAndMessage{"2023-02-29T10:00:00", "'2023/2/29 10:0:0.0' is not a valid date and time"},
                      TextAndMessage{"2024-04-31", "'2024/4/31 0:0:0.0' is not a valid date and time"},
                      TextAndMessage{"2024-05-01T24:00:00", "'2024/5/1 24:0:0.0' is not a valid date and time"},
                      TextAndMessage{"2024-05-01T10:60:00", "'2024/5/1 10:60:0.0' is not a valid date and time"},
                      TextAndMessage{"2024-05-01T10:00:60.5", "'2024/5/1 10:0:60.0' is not a valid date and time"},
                      TextAndMessage{"0000-01-01", "'0/1/1 0:0:0.0' is not a valid date and time"},
                      TextAndMessage{"10000-01-01", "'10000/1/1 0:0:0.0' is not a valid date and time"},
                      TextAndMessage{"-2024-05-01", "'-2024/5/1 0:0:0.0' is not a valid date and time"},
                      // An offset no zone has names the reading in UTC.
                      TextAndMessage{"2024-05-01T10:00:00+999999999",
                                     "'-112056/11/15 19:0:0.0' is not a valid date and time"},
                      TextAndMessage{"9999-12-31T23:00:00-49:00", "'10000/1/3 0:0:0.0' is not a valid date and time"}));

TEST_F(DateTimeValueTest, NotValidTextUsesTheUsersSeparators) {
    RegionalFormat german;
    german.dateSeparator = ".";
    german.timeSeparator = "-";
    german.decimalSeparator = ",";
    // The separators affect only the message. The text below is still read with "-", ":" and ".",
    // whatever the user's settings are.
    setRegionalFormat(german);
    DateTimeValue value;
    value.takeText("2024-13-01T07:08:09.5Z");
    // Both rules meet here: the decimal separator becomes a comma, while the text's .5 is still
    // shown as 0.
    EXPECT_EQ(messageOf([&] { value.toLocal(namedZone("UTC")); }), "'2024.13.1 7-8-9,0' is not a valid date and time");
}

// A reading in the gap fails, named in the user's date and time format, and
// the text stays as it was.
struct GapCase {
    const char* zone;
    LocalDateTime reading;
    // The reading in the default format, which has no milliseconds: 02:59:59.999 is shown as
    // 02:59:59.
    const char* shown;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.zone << " " << c.shown; }

class RejectsMissingReading : public ::testing::TestWithParam<GapCase> {};

TEST_P(RejectsMissingReading, AndKeepsTheText) {
    ScopedRegionalFormat regional{RegionalFormat{}};
    DateTimeValue value;
    // A text unlike any reading in the table, so that a partial write by the failed call could not
    // go unnoticed.
    value.takeText("2020-02-02T02:02:02.2+02:00");
    EXPECT_EQ(messageOf([&] { value.setFromLocal(GetParam().reading, namedZone(GetParam().zone)); }),
              std::string("The given \"") + GetParam().shown +
                  "\" local time is invalid (situated within the missing period prior to DST).");
    EXPECT_EQ(value.text(), "2020-02-02T02:02:02.2+02:00");
}

// The New York rows take the first instant of the gap, its middle and its last millisecond. Their
// neighbours 01:59:59.999 and 03:00:00 are set successfully in the SetsFromLocal table, so
// together they fix both edges.
INSTANTIATE_TEST_SUITE_P(
    Zones, RejectsMissingReading,
    ::testing::Values(GapCase{"America/New_York", {2024, 3, 10, 2, 30, 0, 0}, "2024-03-10 02:30:00"},
                      GapCase{"America/New_York", {2024, 3, 10, 2, 0, 0, 0}, "2024-03-10 02:00:00"},
                      GapCase{"America/New_York", {2024, 3, 10, 2, 59, 59, 999}, "2024-03-10 02:59:59"},
                      GapCase{"Europe/Berlin", {2024, 3, 31, 2, 15, 0, 0}, "2024-03-31 02:15:00"}));

TEST_F(DateTimeValueTest, MissingReadingIsShownInTheUsersFormat) {
    RegionalFormat format;
    // The function's result goes between the quotes as it is. The missing-reading message uses
    // this function, while the not-valid message is built from the separators, so the two settings
    // need separate tests.
    format.userFormat = [](const LocalDateTime& r) {
        return std::to_string(r.day) + "." + std::to_string(r.month) + "." + std::to_string(r.year) + " " +
               std::to_string(r.hour) + "h" + std::to_string(r.minute);
    };
    setRegionalFormat(format);
    DateTimeValue value;
    EXPECT_EQ(messageOf([&] {
                  value.setFromLocal({2024, 3, 31, 2, 15, 0, 0}, namedZone("Europe/Berlin"));
              }),
              "The given \"31.3.2024 2h15\" local time is invalid (situated within the missing period prior "
              "to DST).");
}

// The valid years for setting are 1 to 9999. Converting is wider, since toLocal can return year 0
// or 10000 near the ends, so a converted reading cannot always be set again.
TEST_F(DateTimeValueTest, SetFromInvalidReadingFailsAndKeepsTheText) {
    DateTimeValue value;
    for (const LocalDateTime& reading :
         {LocalDateTime{2024, 13, 1, 0, 0, 0, 0}, LocalDateTime{2023, 2, 29, 0, 0, 0, 0},
          LocalDateTime{0, 1, 1, 0, 0, 0, 0}, LocalDateTime{10000, 1, 1, 0, 0, 0, 0},
          LocalDateTime{2024, 5, 1, 24, 0, 0, 0}, LocalDateTime{2024, 5, 1, 0, 0, 0, 1000},
          LocalDateTime{2024, 5, 1, 0, 0, 0, -1}}) {
        EXPECT_NE(
            messageOf([&] { value.setFromLocal(reading, namedZone("UTC")); }).find("is not a valid date and time"),
            std::string::npos);
        EXPECT_EQ(value.text(), "0001-01-01T00:00:00");
    }
    // Here the milliseconds come from the reading and are shown, unlike the fraction of a text,
    // which is shown as 0.
    EXPECT_EQ(messageOf([&] {
                  value.setFromLocal({2024, 2, 30, 1, 2, 3, 456}, namedZone("UTC"));
              }),
              "'2024/2/30 1:2:3.456' is not a valid date and time");
}

TEST(DefaultRegionalFormat, IsIsoLikeWithSlashColonAndPoint) {
    const RegionalFormat format;
    EXPECT_EQ(format.dateSeparator, "/");
    EXPECT_EQ(format.timeSeparator, ":");
    EXPECT_EQ(format.decimalSeparator, ".");
    // The year is padded to four digits and the milliseconds are left out. The date is joined with
    // "-" although dateSeparator is "/", so the default format does not follow that field.
    EXPECT_EQ(format.formatDateTime({987, 6, 5, 4, 3, 2, 1}), "0987-06-05 04:03:02");
}

// The outer separator differs from the default "/", so an inner scope that went back to the
// defaults instead of the settings it found would fail here.
TEST(ScopedRegionalFormatTest, RestoresTheSettingsItFound) {
    RegionalFormat outer;
    outer.dateSeparator = "-";
    ScopedRegionalFormat first(outer);
    {
        RegionalFormat inner;
        inner.dateSeparator = ".";
        ScopedRegionalFormat second(inner);
        EXPECT_EQ(currentRegionalFormat().dateSeparator, ".");
    }
    EXPECT_EQ(currentRegionalFormat().dateSeparator, "-");
}

// Without a zone passed in, the zone in force is used, and the scope puts
// back the one it found.
TEST_F(DateTimeValueTest, ScopedZoneIsUsedWhenNoneIsPassed) {
    const auto before = currentTimeZone();
    DateTimeValue value;
    {
        ScopedTimeZone tehran(std::make_shared<NamedTimeZone>("Asia/Tehran"));
        value.setFromLocal({2024, 5, 1, 14, 3, 7, 45});
        EXPECT_EQ(value.text(), "2024-05-01T14:03:07.045+03:30");
        {
            ScopedTimeZone bogota(std::make_shared<NamedTimeZone>("America/Bogota"));
            // The value keeps its text, not the zone it was set in: 14:03:07 at +03:30 is 10:33:07
            // UTC, which is 05:33:07 in Bogota.
            EXPECT_EQ(value.toLocal(), (LocalDateTime{2024, 5, 1, 5, 33, 7, 0}));
        }
        // The inner scope has ended, so Tehran is in force again and the original clock time
        // returns, without its 45 milliseconds.
        EXPECT_EQ(value.toLocal(), (LocalDateTime{2024, 5, 1, 14, 3, 7, 0}));
    }
    EXPECT_EQ(currentTimeZone(), before);
}

TEST(NamedTimeZoneTest, UnknownNameFails) {
    // The name is checked on construction, so a misspelled zone in a table fails in namedZone,
    // before any value is set or converted.
    EXPECT_EQ(messageOf([] { NamedTimeZone zone("Nowhere/Atlantis"); }), "Unknown time zone: Nowhere/Atlantis");
}

}  // namespace
}  // namespace tavrik
