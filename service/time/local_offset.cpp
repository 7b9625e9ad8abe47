#include "time/local_offset.h"

#include "tavrik/errors.h"
#include "tavrik/regional_format.h"

namespace tavrik {

int localOffsetMinutes(const TimeZone& zone, const LocalDateTime& reading) {
    const LocalReadingInfo info = zone.lookup(reading);
    ZoneOffset offset = info.first;
    switch (info.kind) {
        case LocalReadingInfo::Kind::unique:
            break;
        case LocalReadingInfo::Kind::ambiguous:
            // Standard time is the one without daylight saving; when the zone
            // changed its standard offset instead, the offset after the change
            // is the one now standard.
            offset = info.first.daylight && !info.second.daylight   ? info.second
                     : !info.first.daylight && info.second.daylight ? info.first
                                                                    : info.second;
            break;
        case LocalReadingInfo::Kind::nonexistent:
            throw Error("The given \"" + currentRegionalFormat().formatDateTime(reading) +
                        "\" local time is invalid (situated within the missing period prior to DST).");
    }
    return offset.seconds / 60;  // integer division cuts the fraction off toward zero
}

}  // namespace tavrik
