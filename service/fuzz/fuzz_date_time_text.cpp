// Reads any byte string as a date-time text, and a text that reads as a
// value on to a local clock reading in UTC: only a value or a tavrik::Error
// may come out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tavrik/date_time.h"
#include "time/date_time_text.h"
#include "tavrik/errors.h"
#include "named_time_zone.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const tavrik::DateTimeComponents c = tavrik::ReadDateTimeText(text);
        (void)c.OffsetInMinutes();
        tavrik::DateTimeValue value;
        value.TakeText(text);
        static const tavrik::NamedTimeZone utc("UTC");
        (void)value.ToLocal(utc);
    } catch (const tavrik::Error&) {}
    return 0;
}
