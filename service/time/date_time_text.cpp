#include "time/date_time_text.h"

#include <limits>

#include "tavrik/errors.h"

namespace tavrik {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A reading position within one part of the text.
struct Cursor {
    std::string_view part;
    std::size_t pos = 0;

    // The position stands before the part's last character.
    bool TwoRemain() const { return pos + 1 < part.size(); }
    bool Next(char c) const { return pos < part.size() && part[pos] == c; }
    bool AtDigit() const { return pos < part.size() && IsDigit(part[pos]); }

    std::string_view DigitRun() {
        const std::size_t start = pos;
        while (AtDigit()) ++pos;
        return part.substr(start, pos - start);
    }

    // The run of digits as a number, held at the largest int when longer.
    int Number() {
        constexpr int kMax = std::numeric_limits<int>::max();
        int value = 0;
        for (char c : DigitRun()) {
            const int digit = c - '0';
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        }
        return value;
    }
};

void ReadDatePart(std::string_view part, DateTimeComponents& out) {
    const bool negative = !part.empty() && part.front() == '-';
    if (negative) part.remove_prefix(1);
    const auto fail = [&] { throw Error("Invalid date string: " + std::string(part)); };
    if (part.size() < 4 || !IsDigit(part.front())) fail();

    Cursor cursor{part};
    out.year = cursor.Number();
    if (negative) out.year = -out.year;
    // Month and day: each "-" and at least one digit, while two characters remain.
    for (int* field : {&out.month, &out.day}) {
        if (!cursor.TwoRemain() || !cursor.Next('-')) break;
        ++cursor.pos;
        if (!cursor.AtDigit()) fail();
        *field = cursor.Number();
    }
}

void ReadTimePart(std::string_view part, DateTimeComponents& out) {
    const auto fail = [&] { throw Error("Invalid time string: " + std::string(part)); };
    Cursor cursor{part};
    // Reads the separator and the digits after it; false when the separator is
    // not there or too little text remains for it.
    const auto separated = [&](char separator) {
        if (!cursor.TwoRemain() || !cursor.Next(separator)) return false;
        ++cursor.pos;
        if (!cursor.AtDigit()) fail();
        return true;
    };

    if (!cursor.AtDigit()) fail();
    out.hour = cursor.Number();
    if (cursor.TwoRemain()) {
        if (!separated(':')) fail();
        out.minute = cursor.Number();
        if (separated(':')) out.second = cursor.Number();
        if (separated('.')) out.fraction = std::string(cursor.DigitRun());
    }

    // The offset sign is looked for even when the part ends right after it.
    if (cursor.Next('+') || cursor.Next('-')) {
        out.offsetNegative = cursor.Next('-');
        ++cursor.pos;
        if (!cursor.AtDigit()) fail();
        out.offsetHours = cursor.Number();
        if (cursor.TwoRemain() && cursor.Next(':')) {
            ++cursor.pos;
            if (!cursor.AtDigit()) throw Error("Hour Offset portion of time invalid");
            out.offsetMinutes = cursor.Number();
        }
    }
}

}  // namespace

std::int64_t DateTimeComponents::OffsetInMinutes() const {
    const std::int64_t minutes = std::int64_t{offsetHours} * 60 + offsetMinutes;
    return offsetNegative ? -minutes : minutes;
}

DateTimeComponents ReadDateTimeText(std::string_view text) {
    DateTimeComponents out;
    if (text.empty()) return out;
    const std::size_t t = text.find('T');
    ReadDatePart(text.substr(0, t), out);
    if (t != std::string_view::npos) ReadTimePart(text.substr(t + 1), out);
    return out;
}

}  // namespace tavrik
