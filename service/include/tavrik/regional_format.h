// The user's regional date and time settings as far as the service library
// needs them: the separators used in date-time error texts and the user's
// own way of writing a date and time. The window reads them from the
// platform at start-up and again whenever the settings change, and hands
// them over here; until then the defaults below apply.
#pragma once

#include <functional>
#include <string>

#include "tavrik/local_date_time.h"

namespace tavrik {

struct RegionalFormat {
    std::string dateSeparator = "/";
    std::string timeSeparator = ":";
    std::string decimalSeparator = ".";
    // The reading in the user's date and time format; when empty,
    // formatDateTime falls back to "YYYY-MM-DD hh:mm:ss".
    std::function<std::string(const LocalDateTime&)> userFormat;

    std::string formatDateTime(const LocalDateTime& reading) const;
};

// The process-wide settings in force (a copy, so that a later change does not
// alter a text being built).
RegionalFormat currentRegionalFormat();
void setRegionalFormat(RegionalFormat format);

// Replaces the process-wide settings for its lifetime, then puts back the
// ones it found (for tests).
class ScopedRegionalFormat {
public:
    explicit ScopedRegionalFormat(RegionalFormat format);
    ~ScopedRegionalFormat();
    ScopedRegionalFormat(const ScopedRegionalFormat&) = delete;
    ScopedRegionalFormat& operator=(const ScopedRegionalFormat&) = delete;

private:
    RegionalFormat saved_;
};

}  // namespace tavrik
