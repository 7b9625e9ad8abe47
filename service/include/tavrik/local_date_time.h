// A reading of the local clock: a calendar date and a clock time to the
// millisecond, with no offset of its own. The zone it belongs to is implied
// by whoever hands it over (the machine's, or one chosen by the caller).
#pragma once

namespace tavrik {

struct LocalDateTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

}  // namespace tavrik
