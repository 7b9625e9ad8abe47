// Reads any byte string as a date-time text, and a text that reads as a
// value on to a local clock reading in UTC: only a value or a tavrik::Error
// may come out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "named_time_zone.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "time/date_time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const tavrik::DateTimeComponents c = tavrik::readDateTimeText(text);
        (void)c.offsetInMinutes();
        tavrik::DateTimeValue value;
        value.takeText(text);
        static const tavrik::NamedTimeZone utc("UTC");
        (void)value.toLocal(utc);
    } catch (const tavrik::Error&) {}
    return 0;
}
