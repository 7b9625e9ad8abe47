#include "regional_display.h"

#include <QDate>

namespace {

// One run of a pattern: either a repeated pattern letter or literal text.
struct PatternRun {
    QChar letter;  // null for literal text
    int count = 0;
    QString text;
};

// Splits a Qt date or time pattern into letter runs and literal text; quoted
// text is literal, and two quotes stand for one.
QList<PatternRun> parsePattern(const QString& pattern, const QString& letters) {
    QList<PatternRun> runs;
    auto literal = [&runs](QChar c) {
        if (runs.isEmpty() || !runs.back().letter.isNull()) runs.append(PatternRun{});
        runs.back().text += c;
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                literal(c);
                i += 2;
                continue;
            }
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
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
        if (letters.contains(c)) {
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c) ++end;
            // Qt writes the designator as "AP" or "ap".
            if ((c == u'a' || c == u'A') && end < pattern.size() && pattern[end].toLower() == u'p') ++end;
            runs.append(PatternRun{c, int(end - i), {}});
            i = end;
            continue;
        }
        literal(c);
        ++i;
    }
    return runs;
}

QString digits(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QChar('0')); }

// The first character of the pattern's literal text that is a visible
// separator (not a letter, a blank or an invisible direction mark).
QString firstSeparator(const QList<PatternRun>& runs) {
    for (const PatternRun& run : runs) {
        for (QChar c : run.text) {
            if (!c.isLetterOrNumber() && !c.isSpace() && c.category() != QChar::Other_Format) return QString(c);
        }
    }
    return {};
}

QString formatDate(const tavrik::LocalDateTime& value, const RegionalSettings& region) {
    // For the day's name only. The calendar repeats its weekdays every 400
    // years, and QDate has no year 0 (where the instant of a text at the start
    // of year 1 may read locally), so the date is taken 400 years on.
    const QDate date(value.year + 400, value.month, value.day);
    QString out;
    for (const PatternRun& run : parsePattern(region.shortDatePattern, QStringLiteral("dMy"))) {
        if (run.letter.isNull()) {
            out += run.text;
        } else if (run.letter == u'd') {
            if (run.count <= 2)
                out += digits(value.day, run.count);
            else
                out += region.locale.dayName(date.dayOfWeek(),
                                             run.count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (run.letter == u'M') {
            if (run.count <= 2)
                out += digits(value.month, run.count);
            else
                out +=
                    region.locale.monthName(value.month, run.count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (run.count >= 4) {
            out += digits(value.year, 4);
        } else if (run.count >= 2) {
            out += digits(value.year % 100, 2);
        } else {
            out += QString::number(value.year);
        }
    }
    return out;
}

QString formatTime(const tavrik::LocalDateTime& value, const RegionalSettings& region) {
    int hour = value.hour;
    if (region.twelveHour) {
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    QString time = digits(hour, region.hourLeadingZero ? 2 : 1) + region.timeSeparator + digits(value.minute, 2) +
                   region.timeSeparator + digits(value.second, 2);
    if (!region.twelveHour) return time;
    const QString& designator = value.hour < 12 ? region.amDesignator : region.pmDesignator;
    return region.designatorFirst ? designator + region.designatorGap + time : time + region.designatorGap + designator;
}

}  // namespace

RegionalSettings regionalSettingsFrom(const QLocale& locale) {
    RegionalSettings region;
    region.locale = locale;
    region.shortDatePattern = locale.dateFormat(QLocale::ShortFormat);
    region.dateSeparator = firstSeparator(parsePattern(region.shortDatePattern, QStringLiteral("dMy")));
    if (region.dateSeparator.isEmpty())  // a pattern of names and blanks only
        region.dateSeparator = QStringLiteral("/");
    region.decimalSeparator = locale.decimalPoint();
    region.amDesignator = locale.amText();
    region.pmDesignator = locale.pmText();

    // The short time pattern holds the hour's width, the separator before
    // the minutes and, for a 12-hour clock, where the designator stands.
    const QList<PatternRun> runs = parsePattern(locale.timeFormat(QLocale::ShortFormat), QStringLiteral("hHmsaAtB"));
    qsizetype hourAt = -1, minuteAt = -1, designatorAt = -1;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QChar letter = runs[i].letter.toLower();
        if (letter == u'h' && hourAt < 0)
            hourAt = i;
        else if (letter == u'm' && minuteAt < 0)
            minuteAt = i;
        else if ((letter == u'a' || letter == u'b') && designatorAt < 0)
            designatorAt = i;
    }
    region.hourLeadingZero = hourAt >= 0 && runs[hourAt].count >= 2;
    region.timeSeparator = QStringLiteral(":");
    if (hourAt >= 0 && minuteAt == hourAt + 2 && runs[hourAt + 1].letter.isNull())
        region.timeSeparator = runs[hourAt + 1].text;
    region.twelveHour = designatorAt >= 0;
    if (region.twelveHour) {
        region.designatorFirst = hourAt >= 0 && designatorAt < hourAt;
        const qsizetype gapAt = region.designatorFirst ? designatorAt + 1 : designatorAt - 1;
        const bool gapIsText = gapAt >= 0 && gapAt < runs.size() && runs[gapAt].letter.isNull();
        region.designatorGap = gapIsText ? runs[gapAt].text : QString();
    }
    return region;
}

QString formatDateTime(const tavrik::LocalDateTime& value, const RegionalSettings& region) {
    QString out = formatDate(value, region);
    if (value.hour != 0 || value.minute != 0 || value.second != 0 || value.millisecond != 0)
        out += QChar(' ') + formatTime(value, region);
    return out;
}

tavrik::RegionalFormat serviceRegionalFormat(const RegionalSettings& region) {
    tavrik::RegionalFormat format;
    format.dateSeparator = region.dateSeparator.toStdString();
    format.timeSeparator = region.timeSeparator.toStdString();
    format.decimalSeparator = region.decimalSeparator.toStdString();
    format.userFormat = [region](const tavrik::LocalDateTime& reading) {
        return formatDateTime(reading, region).toStdString();
    };
    return format;
}
