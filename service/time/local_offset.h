// The local offset at a local clock reading: minutes east of UTC, daylight
// saving included, any fraction of a minute cut off.
#pragma once

#include "tavrik/local_date_time.h"
#include "tavrik/time_zone.h"

namespace tavrik {

// A reading that occurs twice takes the standard-time offset. One that does
// not occur raises Error `The given "%s" local time is invalid (situated
// within the missing period prior to DST).`, the reading written in the
// user's date and time format.
int localOffsetMinutes(const TimeZone& zone, const LocalDateTime& reading);

}  // namespace tavrik
