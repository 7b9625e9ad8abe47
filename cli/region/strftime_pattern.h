// The C library writes a region's dates and times by strftime formats
// (D_FMT, T_FMT); the shared formatter takes Qt's pattern letters. This turns
// the one into the other for the conversions a date or time of day uses.
#pragma once

#include <string>
#include <string_view>

// %d %e %m %y %Y %b %h %B %a %A %D %F, and %H %k %I %l %M %S %p %P %T %R %r
// (with `twelveHourFormat` for %r, the region's T_FMT_AMPM), become pattern
// letters; %n %t %% their characters; the padding flags (- _ 0 ^ #), widths
// and the E and O modifiers are passed over (digits stay 0-9), and every
// other conversion (a time zone, a century, a week number) is left out.
// Other text is quoted literal text.
std::string formatterPattern(std::string_view format, std::string_view twelveHourFormat = {});
