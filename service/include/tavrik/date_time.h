// The service's date-time value. It holds one text, its lexical form exactly
// as last set or received, and converts to and from local clock readings.
// Values are handled by reference: records hold them as
// std::unique_ptr<DateTimeValue>.
#pragma once

#include <string>

#include "tavrik/detail/remotable.h"
#include "tavrik/local_date_time.h"
#include "tavrik/time_zone.h"

namespace tavrik {

class DateTimeValue : public Remotable {
public:
    DateTimeValue();  // holds "0001-01-01T00:00:00"

    // The text becomes YYYY-MM-DDThh:mm:ss.mmm followed by "Z" or the local
    // offset at the reading (+hh:mm / -hh:mm). Raises Error for a reading that
    // is no valid date and time or falls into a daylight-saving gap; the text
    // then stays as it was. Without a zone, the zone currently in force.
    void setFromLocal(const LocalDateTime& reading);
    void setFromLocal(const LocalDateTime& reading, const TimeZone& zone);

    // Stores a received text unchanged after reading it for validity; the
    // reading's errors are raised here and the text then stays as it was.
    void takeText(std::string text);

    const std::string& text() const { return text_; }

    // The instant as a local clock reading in whole seconds; a text without
    // an offset counts as UTC. The reading may fall in year 0 or 10000 when
    // the text's own date lies at an end of the years 1 to 9999. Raises
    // Error when the components make no valid date and time, or the offset
    // is more than two days.
    LocalDateTime toLocal() const;
    LocalDateTime toLocal(const TimeZone& zone) const;

private:
    std::string text_;
};

}  // namespace tavrik
