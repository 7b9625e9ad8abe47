#include "time/date_time_text.h"

#include <limits>

#include "tavrik/errors.h"
#include "text/characters.h"

namespace tavrik {

namespace {

// A reading position within one part of the text.
struct Cursor {
    std::string_view part;
    std::size_t pos = 0;

    // The position stands before the part's last character.
    bool twoRemain() const { return pos + 1 < part.size(); }
    bool next(char c) const { return pos < part.size() && part[pos] == c; }
    bool atDigit() const { return pos < part.size() && isAsciiDigit(part[pos]); }

    std::string_view digitRun() {
        const std::size_t start = pos;
        while (atDigit()) ++pos;
        return part.substr(start, pos - start);
    }

    // The run of digits as a number; `fail` is called for a run too long
    // for an int, which no reading may hold in place of the one written.
    template <class Fail> int number(Fail fail) {
        constexpr int kMax = std::numeric_limits<int>::max();
        int value = 0;
        for (char c : digitRun()) {
            const int digit = c - '0';
            if (value > (kMax - digit) / 10) fail();
            value = value * 10 + digit;
        }
        return value;
    }
};

void readDatePart(std::string_view part, DateTimeComponents& out) {
    const bool negative = !part.empty() && part.front() == '-';
    if (negative) part.remove_prefix(1);
    const auto fail = [&] { throw Error("Invalid date string: " + std::string(part)); };
    if (part.size() < 4 || !isAsciiDigit(part.front())) fail();

    Cursor cursor{part};
    out.year = cursor.number(fail);
    if (negative) out.year = -out.year;
    // Month and day: each "-" and at least one digit, while two characters remain.
    for (int* field : {&out.month, &out.day}) {
        if (!cursor.twoRemain() || !cursor.next('-')) break;
        ++cursor.pos;
        if (!cursor.atDigit()) fail();
        *field = cursor.number(fail);
    }
}

void readTimePart(std::string_view part, DateTimeComponents& out) {
    const auto fail = [&] { throw Error("Invalid time string: " + std::string(part)); };
    Cursor cursor{part};
    // Reads the separator and the digits after it; false when the separator is
    // not there or too little text remains for it.
    const auto separated = [&](char separator) {
        if (!cursor.twoRemain() || !cursor.next(separator)) return false;
        ++cursor.pos;
        if (!cursor.atDigit()) fail();
        return true;
    };

    if (!cursor.atDigit()) fail();
    out.hour = cursor.number(fail);
    if (cursor.twoRemain()) {
        if (!separated(':')) fail();
        out.minute = cursor.number(fail);
        if (separated(':')) out.second = cursor.number(fail);
        if (separated('.')) out.fraction = std::string(cursor.digitRun());
    }

    // The offset sign is looked for even when the part ends right after it.
    if (cursor.next('+') || cursor.next('-')) {
        out.offsetNegative = cursor.next('-');
        ++cursor.pos;
        if (!cursor.atDigit()) fail();
        out.offsetHours = cursor.number(fail);
        if (cursor.twoRemain() && cursor.next(':')) {
            ++cursor.pos;
            const auto failOffset = [] { throw Error("Hour Offset portion of time invalid"); };
            if (!cursor.atDigit()) failOffset();
            out.offsetMinutes = cursor.number(failOffset);
        }
    }
}

}  // namespace

std::int64_t DateTimeComponents::offsetInMinutes() const {
    const std::int64_t minutes = std::int64_t{offsetHours} * 60 + offsetMinutes;
    return offsetNegative ? -minutes : minutes;
}

DateTimeComponents readDateTimeText(std::string_view text) {
    DateTimeComponents out;
    if (text.empty()) return out;
    const std::size_t t = text.find('T');
    readDatePart(text.substr(0, t), out);
    if (t != std::string_view::npos) readTimePart(text.substr(t + 1), out);
    return out;
}

}  // namespace tavrik
