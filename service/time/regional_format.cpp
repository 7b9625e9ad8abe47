/*
 * Keeps one regional format for the whole process behind a mutex, and writes readings with it.
 * Readers receive a copy, so formatting, including a call to userFormat, runs without the lock
 * held.
 */
#include "tavrik/regional_format.h"

#include <cstdio>
#include <mutex>

namespace tavrik {

namespace {

std::mutex& formatMutex() {
    static std::mutex mutex;
    return mutex;
}

RegionalFormat& installedFormat() {
    static RegionalFormat format;
    return format;
}

}  // namespace

std::string RegionalFormat::formatDateTime(const LocalDateTime& r) const {
    if (userFormat) return userFormat(r);
    char text[96];
    // Six ints of at most 11 characters and five separators make 71, so even an invalid reading
    // fits.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                  r.second);
    return text;
}

RegionalFormat currentRegionalFormat() {
    std::lock_guard lock(formatMutex());
    return installedFormat();
}

void setRegionalFormat(RegionalFormat format) {
    std::lock_guard lock(formatMutex());
    installedFormat() = std::move(format);
}

ScopedRegionalFormat::ScopedRegionalFormat(RegionalFormat format) : saved_(currentRegionalFormat()) {
    setRegionalFormat(std::move(format));
}

ScopedRegionalFormat::~ScopedRegionalFormat() { setRegionalFormat(std::move(saved_)); }

}  // namespace tavrik
