/*
 * Turns date-time texts into millisecond instants and back. parseDateTime walks the text once with
 * a Cursor, checks the ranges of the fields, and then takes one of two ways: a reading with an
 * offset is worked out in UTC by plain calendar arithmetic, one without goes through mktime and so
 * follows the process's time zone. formatLocalDateTime and localHour go the other way and share
 * localCalendar, which uses that same time zone.
 */
#include "time/date_time_text.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tavrik::sandbox {
namespace {

// Reads forward only, over a view that must outlive it. A failed digits() may stop midway through
// a field, so a caller gives up then instead of trying another form; a failed accept() moves
// nothing.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // The '\0' given at the end matches no digit or separator, so the readers below need no end
    // check of their own.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool accept(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // Exactly `count` decimal digits.
    bool digits(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = peek();
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
            ++pos_;
        }
        return true;
    }
    // One or more digits, of which the first three give milliseconds.
    bool fraction(int& millis) {
        millis = 0;
        int count = 0;
        while (peek() >= '0' && peek() <= '9') {
            // Digits past the third are read but dropped, not rounded: ".0459" gives 45. The loop
            // after this one pads short fractions, so ".5" becomes 500.
            if (count < 3) millis = millis * 10 + (peek() - '0');
            ++count;
            ++pos_;
        }
        for (int i = count; i < 3; ++i) millis *= 10;
        return count > 0;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

[[noreturn]] void invalid(std::string_view text) {
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid date-time text");
}

}  // namespace

TimePoint parseDateTime(std::string_view text) {
    using namespace std::chrono;
    Cursor in(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    if (!in.digits(4, year) || !in.accept('-') || !in.digits(2, month) || !in.accept('-') || !in.digits(2, day))
        invalid(text);
    if (in.accept('T')) {
        if (!in.digits(2, hour) || !in.accept(':') || !in.digits(2, minute)) invalid(text);
        if (in.accept(':')) {
            if (!in.digits(2, second)) invalid(text);
            if (in.accept('.') && !in.fraction(millis)) invalid(text);
        }
    }
    bool hasOffset = false;
    int offsetMinutes = 0;
    if (in.accept('Z')) {
        hasOffset = true;
    } else if (in.peek() == '+' || in.peek() == '-') {
        const int sign = in.accept('-') ? -1 : (in.accept('+'), 1);
        int oh = 0, om = 0;
        if (!in.digits(2, oh) || !in.accept(':') || !in.digits(2, om) || oh > 14 || om > 59) invalid(text);
        hasOffset = true;
        // "+03:30" gives 210 and "-03:30" gives -210; the sign covers hours and minutes alike.
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (!in.atEnd()) invalid(text);

    // ok() knows the month lengths and leap years, so 2023-02-29 is refused here although each
    // number is in range.
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // 24:00:00 is not accepted: it would name the next day under another name.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) invalid(text);

    if (hasOffset) {
        // Local time is ahead of UTC by the offset, so it is subtracted: 14:03 at +03:30 is 10:33
        // UTC.
        const sys_seconds utc =
            sys_days{date} + hours{hour} + minutes{minute} + seconds{second} - minutes{offsetMinutes};
        return TimePoint{utc} + milliseconds{millis};
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value leaves it to mktime to find out whether daylight saving time holds at that
    // date.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    return time_point_cast<milliseconds>(system_clock::from_time_t(seconds)) + milliseconds{millis};
}

namespace {

std::tm localCalendar(TimePoint instant) {
    using namespace std::chrono;
    // Rounding down, not towards zero, matters before 1970: one millisecond before the epoch
    // belongs to second -1, not to second 0.
    const std::time_t t = static_cast<std::time_t>(floor<seconds>(instant.time_since_epoch()).count());
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

}  // namespace

int localHour(TimePoint instant) { return localCalendar(instant).tm_hour; }

std::string formatLocalDateTime(TimePoint instant) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(instant.time_since_epoch());
    // Rounded down as in localCalendar, so the rest is 0 to 999 even before 1970: -1 ms is second
    // -1 and 999 ms.
    const auto millis = (sinceEpoch - floor<seconds>(sinceEpoch)).count();
    const std::tm local = localCalendar(instant);

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    std::string text = buffer;
    const long offsetMinutes = local.tm_gmtoff / 60;
    if (offsetMinutes == 0) {
        text += 'Z';
    } else {
        // The sign is written on its own, so that both parts print without one: -210 gives
        // "-03:30".
        const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                      magnitude % 60);
        text += buffer;
    }
    return text;
}

}  // namespace tavrik::sandbox
