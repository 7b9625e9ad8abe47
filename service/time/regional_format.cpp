#include "tavrik/regional_format.h"

#include <cstdio>
#include <mutex>

namespace tavrik {

namespace {

std::mutex& FormatMutex() {
    static std::mutex mutex;
    return mutex;
}

RegionalFormat& Format() {
    static RegionalFormat format;
    return format;
}

}  // namespace

std::string RegionalFormat::FormatDateTime(const LocalDateTime& r) const {
    if (formatDateTime) return formatDateTime(r);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                  r.second);
    return text;
}

RegionalFormat CurrentRegionalFormat() {
    std::lock_guard lock(FormatMutex());
    return Format();
}

void SetRegionalFormat(RegionalFormat format) {
    std::lock_guard lock(FormatMutex());
    Format() = std::move(format);
}

ScopedRegionalFormat::ScopedRegionalFormat(RegionalFormat format) : saved_(CurrentRegionalFormat()) {
    SetRegionalFormat(std::move(format));
}

ScopedRegionalFormat::~ScopedRegionalFormat() { SetRegionalFormat(std::move(saved_)); }

}  // namespace tavrik
