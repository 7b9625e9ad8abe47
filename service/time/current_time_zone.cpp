/*
 * Keeps one time zone for the whole process, the machine's until a ScopedTimeZone replaces it.
 * Readers get their own shared_ptr, copied under the mutex, so a zone in use outlives its
 * replacement.
 */
#include "tavrik/current_time_zone.h"

#include <mutex>
#include <utility>

#include "tavrik/machine_time_zone.h"

namespace tavrik {

namespace {

std::mutex& zoneMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const TimeZone>& installedZone() {
    static std::shared_ptr<const TimeZone> zone = std::make_shared<MachineTimeZone>();
    return zone;
}

std::shared_ptr<const TimeZone> exchange(std::shared_ptr<const TimeZone> zone) {
    std::lock_guard lock(zoneMutex());
    return std::exchange(installedZone(), std::move(zone));
}

}  // namespace

std::shared_ptr<const TimeZone> currentTimeZone() {
    std::lock_guard lock(zoneMutex());
    return installedZone();
}

ScopedTimeZone::ScopedTimeZone(std::shared_ptr<const TimeZone> zone) : saved_(exchange(std::move(zone))) {}

// Nested scopes must end in reverse order, or a stale zone is reinstalled.
ScopedTimeZone::~ScopedTimeZone() { exchange(std::move(saved_)); }

}  // namespace tavrik
