/*
 * Converts date-times between command line text and the library's DateTimeValue. Both directions
 * rest on scan, which accepts one strict form and reports which parts were present.
 * dateTimeArgument uses those parts to build a value, and isoDateTimeText uses them to decide
 * whether a received text can stand as it is or needs a suffix or a conversion to local time.
 */
#include "date_times.h"

#include <chrono>
#include <optional>

#include "cli_errors.h"
#include "tavrik/errors.h"

namespace {

struct Components {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasTime = false;
    bool hasSeconds = false;
    std::optional<std::string> offset;  // "Z" or "+hh:mm" / "-hh:mm"
};

// A cursor over text it does not own, so the text must outlive it. A failed take leaves the
// position alone, but a failed digits may have moved past some digits; scan gives up at once in
// that case.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    bool atEnd() const { return at_ == text_.size(); }
    bool take(char c) {
        if (atEnd() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // The NUL at the end is no digit, which is what stops scan's loop over the fraction.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    // Exactly `count` digits.
    std::optional<int> digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd() || text_[at_] < '0' || text_[at_] > '9') return std::nullopt;
            value = value * 10 + (text_[at_++] - '0');
        }
        return value;
    }
    std::size_t position() const { return at_; }
    std::string_view from(std::size_t start) const { return text_.substr(start, at_ - start); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Strict ISO 8601 as described in the header; nullopt for anything else.
std::optional<Components> scan(std::string_view text) {
    Scanner s(text);
    Components c;
    auto number = [&s](int count, int& into) {
        const auto value = s.digits(count);
        if (!value) return false;
        into = *value;
        return true;
    };
    if (!number(4, c.year) || !s.take('-') || !number(2, c.month) || !s.take('-') || !number(2, c.day))
        return std::nullopt;
    if (s.take('T') || s.take(' ')) {
        c.hasTime = true;
        if (!number(2, c.hour) || !s.take(':') || !number(2, c.minute)) return std::nullopt;
        if (s.take(':')) {
            c.hasSeconds = true;
            if (!number(2, c.second)) return std::nullopt;
            if (s.take('.')) {
                // Each digit is worth a tenth of the one before: ".5" gives 500 and ".1234" gives
                // 100 + 20 + 3. From the fourth digit on the scale is 0, so further digits are
                // accepted but cut off, not rounded.
                int scale = 100, digitsSeen = 0;
                while (s.peek() >= '0' && s.peek() <= '9') {
                    const int digit = s.peek() - '0';
                    s.take(s.peek());
                    c.millisecond += digit * scale;
                    scale /= 10;
                    ++digitsSeen;
                }
                if (digitsSeen == 0) return std::nullopt;
            }
        }
        const std::size_t offsetStart = s.position();
        if (s.take('Z')) {
            c.offset = "Z";
        } else if (s.take('+') || s.take('-')) {
            int hours = 0, minutes = 0;
            if (!number(2, hours) || !s.take(':') || !number(2, minutes) || hours > 23 || minutes > 59)
                return std::nullopt;
            // The slice starts at the sign, so the offset is kept as written, for example
            // "+03:30".
            c.offset = std::string(s.from(offsetStart));
        }
    }
    // Refuses leftovers, including an offset after a bare date: in "2026-12-01Z" the "Z" is never
    // taken.
    if (!s.atEnd()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(c.year), std::chrono::month(unsigned(c.month)),
                                           std::chrono::day(unsigned(c.day))};
    // date.ok() knows month lengths and leap years, so 2026-02-30 fails. The year needs its own
    // check because chrono accepts year 0. Hour 24 and second 60 are refused.
    if (c.year < 1 || !date.ok() || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    return c;
}

std::string twoDigits(int value) {
    std::string text = std::to_string(value);
    if (value < 10) text.insert(text.begin(), '0');
    return text;
}

}  // namespace

std::unique_ptr<tavrik::DateTimeValue> dateTimeArgument(std::string_view text, std::string_view option) {
    const std::optional<Components> c = scan(text);
    if (!c)
        throw UsageError("--" + std::string(option) + " takes an ISO 8601 date-time such as 2026-12-01 or " +
                         "2026-12-01T09:30 or 2026-12-01T09:30:00+03:30, not '" + std::string(text) + "'");
    auto value = std::make_unique<tavrik::DateTimeValue>();
    if (c->offset) {
        std::string ms = std::to_string(c->millisecond);
        // Pads to three digits, so 5 becomes "005". The count cannot go below zero, as scan yields
        // at most 999.
        ms.insert(0, 3 - ms.size(), '0');
        // Writes the full form whatever was left out: "2026-12-01 09:30Z" becomes
        // "2026-12-01T09:30:00.000Z". The first ten characters are the date, which scan has
        // already checked.
        value->takeText(std::string(text.substr(0, 10)) + "T" + twoDigits(c->hour) + ":" + twoDigits(c->minute) + ":" +
                        twoDigits(c->second) + "." + ms + *c->offset);
        return value;
    }
    try {
        value->setFromLocal({c->year, c->month, c->day, c->hour, c->minute, c->second, c->millisecond});
    } catch (const tavrik::Error& error) {
        // The library's error is turned into a UsageError so that the user sees which option held
        // the bad time.
        throw UsageError("--" + std::string(option) + ": " + error.what());
    }
    return value;
}

std::string isoDateTimeText(const tavrik::DateTimeValue& value) {
    const std::string& text = value.text();
    // scan also accepts a blank in place of "T", so such a text is sent on to the conversion
    // below.
    if (const std::optional<Components> c = scan(text); c && text.find(' ') == std::string::npos) {
        if (!c->hasTime) return text + "T00:00:00Z";
        if (c->offset) return text;
        return text + "Z";
    }
    tavrik::DateTimeValue local;
    local.setFromLocal(value.toLocal());
    return local.text();
}
