/*
 * Reduces a region's patterns to a few settings and writes local date-times from them. Both halves
 * rest on parsePattern: regionalSettingsFrom searches the runs of the date and time patterns for
 * separators, hour width and designator place, while formatDate parses the stored date pattern
 * again on each call and writes it run by run. The time pattern itself is not kept, so formatTime
 * works from the settings alone and writes seconds even where the region's short time has none.
 */
#include "regional_display.h"

#include <vector>

namespace {

// One run of a pattern: either a repeated pattern letter or literal text.
struct PatternRun {
    char letter = 0;  // 0 for literal text
    int count = 0;
    std::string text;
};

// Splits a date or time pattern into letter runs and literal text; quoted
// text is literal, and two quotes stand for one. The letters are ASCII, so
// the bytes of other characters are always literal.
std::vector<PatternRun> parsePattern(std::string_view pattern, std::string_view letters) {
    std::vector<PatternRun> runs;
    // Neighbouring literal characters join one run, quoted or not, so the text between two letter
    // runs is a single run. regionalSettingsFrom relies on this when it looks at the run next to
    // the hour or the designator.
    auto literal = [&runs](char c) {
        if (runs.empty() || runs.back().letter != 0) runs.emplace_back();
        runs.back().text += c;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                literal(c);
                i += 2;
                continue;
            }
            // Inside quotes pattern letters lose their meaning. A quote that is never closed makes
            // the rest of the pattern literal.
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        literal(pattern[i]);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(pattern[i++]);
            }
            continue;
        }
        if (letters.find(c) != std::string_view::npos) {
            std::size_t end = i;
            while (end < pattern.size() && pattern[end] == c) ++end;
            // The designator is written "AP" or "ap".
            if ((c == 'a' || c == 'A') && end < pattern.size() && (pattern[end] == 'p' || pattern[end] == 'P')) ++end;
            // The p of "AP" belongs to this run; left as literal text it would end up in the
            // designator gap of a pattern such as "AP h:mm".
            runs.push_back(PatternRun{c, int(end - i), {}});
            i = end;
            continue;
        }
        literal(c);
        ++i;
    }
    return runs;
}

// The width is a minimum: 7 at width 2 gives "07", while 10000 at width 4 keeps its five digits.
std::string digits(int value, int width) {
    std::string text = std::to_string(value);
    if (int(text.size()) < width) text.insert(0, std::size_t(width) - text.size(), '0');
    return text;
}

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The first character of the pattern's literal text that is a visible
// separator: ASCII punctuation. Letters, blanks, invisible direction marks and
// the quoted words some regions put after a date are passed over.
std::string firstSeparator(const std::vector<PatternRun>& runs) {
    for (const PatternRun& run : runs) {
        for (char c : run.text) {
            // Bytes of characters beyond ASCII are negative or above 0x7F, depending on whether
            // char is signed; one of the two bounds drops them either way.
            if (c > ' ' && c < 0x7F && !isAsciiLetterOrDigit(c)) return std::string(1, c);
        }
    }
    return {};
}

// Days since 1970-01-01 in the proleptic Gregorian calendar, for any year.
long daysFromCivil(long year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1970-01-01 the year becomes 1969, era 4, year of era 369, day of year 306 and day of era
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down:
    // January of year 0 counts as year -1, which gives era -1 and year of era 399.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// 0 for Sunday; 1970-01-01 was a Thursday.
int weekday(const tavrik::LocalDateTime& value) {
    const long days = daysFromCivil(value.year, value.month, value.day);
    // Adding 4 puts day 0 on Thursday. The remainder is negative for early dates, hence the second
    // step: 0001-01-01 is day -719162, its remainder is -6, and adding 7 gives 1, Monday.
    return int(((days + 4) % 7 + 7) % 7);
}

// Separators come out as the pattern's own literal text; region.dateSeparator plays no part here.
// Month names are indexed directly, so the month must be 1 to 12.
std::string formatDate(const tavrik::LocalDateTime& value, const RegionalSettings& region) {
    std::string out;
    const RegionalNames& names = region.names;
    for (const PatternRun& run : parsePattern(region.shortDatePattern, "dMy")) {
        if (run.letter == 0) {
            out += run.text;
        } else if (run.letter == 'd') {
            if (run.count <= 2)
                out += digits(value.day, run.count);
            else
                out += (run.count == 3 ? names.shortDays : names.days)[std::size_t(weekday(value))];
        } else if (run.letter == 'M') {
            if (run.count <= 2)
                out += digits(value.month, run.count);
            else
                out += (run.count == 3 ? names.shortMonths : names.months)[std::size_t(value.month - 1)];
        } else if (run.count >= 4) {
            out += digits(value.year, 4);
        } else if (run.count >= 2) {
            // Two or three y give the last two digits, so 2005 is written "05".
            out += digits(value.year % 100, 2);
        } else {
            out += std::to_string(value.year);
        }
    }
    return out;
}

std::string formatTime(const tavrik::LocalDateTime& value, const RegionalSettings& region) {
    int hour = value.hour;
    if (region.twelveHour) {
        // Hours 0 and 12 both become 12, and 14 becomes 2.
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    std::string time = digits(hour, region.hourLeadingZero ? 2 : 1) + region.timeSeparator + digits(value.minute, 2) +
                       region.timeSeparator + digits(value.second, 2);
    if (!region.twelveHour) return time;
    // Chosen by the 24-hour value, since the reduced hour is 12 at both midnight and noon.
    const std::string& designator = value.hour < 12 ? region.amDesignator : region.pmDesignator;
    return region.designatorFirst ? designator + region.designatorGap + time : time + region.designatorGap + designator;
}

}  // namespace

RegionalSettings regionalSettingsFrom(const RegionalSource& source) {
    RegionalSettings region;
    region.names = source.names;
    region.shortDatePattern = source.shortDatePattern;
    region.dateSeparator = firstSeparator(parsePattern(region.shortDatePattern, "dMy"));
    if (region.dateSeparator.empty())  // a pattern of names and blanks only
        region.dateSeparator = "/";
    region.decimalSeparator = source.decimalSeparator;
    region.amDesignator = source.amDesignator;
    region.pmDesignator = source.pmDesignator;

    // Seconds and time zone letters are listed although nothing below looks for them: in "h:mm:ss
    // AP" they keep "ss" out of the literal text, so the gap before the designator is " " and not
    // ":ss ".
    const std::vector<PatternRun> runs = parsePattern(source.shortTimePattern, "hHmsaAtB");
    std::ptrdiff_t hourAt = -1, minuteAt = -1, designatorAt = -1;
    const auto count = std::ptrdiff_t(runs.size());
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const char letter = runs[std::size_t(i)].letter;
        if ((letter == 'h' || letter == 'H') && hourAt < 0)
            hourAt = i;
        else if (letter == 'm' && minuteAt < 0)
            minuteAt = i;
        else if ((letter == 'a' || letter == 'A' || letter == 'B') && designatorAt < 0)
            designatorAt = i;
    }
    auto run = [&runs](std::ptrdiff_t at) -> const PatternRun& { return runs[std::size_t(at)]; };
    region.hourLeadingZero = hourAt >= 0 && run(hourAt).count >= 2;
    region.timeSeparator = ":";
    // Taken only when exactly one literal run stands between hour and minutes, as in "H.mm";
    // otherwise the colon set above stays.
    if (hourAt >= 0 && minuteAt == hourAt + 2 && run(hourAt + 1).letter == 0)
        region.timeSeparator = run(hourAt + 1).text;
    region.twelveHour = designatorAt >= 0;
    if (region.twelveHour) {
        region.designatorFirst = hourAt >= 0 && designatorAt < hourAt;
        // The gap is the neighbour on the side facing the time: after the designator in "AP h:mm",
        // before it in "h:mm AP". In "h:mmAP" that neighbour is a letter run, so the gap becomes
        // empty instead of the default space.
        const std::ptrdiff_t gapAt = region.designatorFirst ? designatorAt + 1 : designatorAt - 1;
        const bool gapIsText = gapAt >= 0 && gapAt < count && run(gapAt).letter == 0;
        region.designatorGap = gapIsText ? run(gapAt).text : std::string();
    }
    return region;
}

std::string formatDateTime(const tavrik::LocalDateTime& value, const RegionalSettings& region) {
    std::string out = formatDate(value, region);
    // Milliseconds count here although formatTime does not write them, so one millisecond past
    // midnight still shows a time.
    if (value.hour != 0 || value.minute != 0 || value.second != 0 || value.millisecond != 0)
        out += ' ' + formatTime(value, region);
    return out;
}

tavrik::RegionalFormat serviceRegionalFormat(const RegionalSettings& region) {
    tavrik::RegionalFormat format;
    format.dateSeparator = region.dateSeparator;
    format.timeSeparator = region.timeSeparator;
    format.decimalSeparator = region.decimalSeparator;
    // Captures a copy of the settings, so the function stays usable after the caller's region is
    // gone.
    format.userFormat = [region](const tavrik::LocalDateTime& reading) { return formatDateTime(reading, region); };
    return format;
}
