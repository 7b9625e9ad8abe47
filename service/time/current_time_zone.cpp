#include "tavrik/current_time_zone.h"

#include <mutex>
#include <utility>

#include "tavrik/machine_time_zone.h"

namespace tavrik {

namespace {

std::mutex& ZoneMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const TimeZone>& Zone() {
    static std::shared_ptr<const TimeZone> zone = std::make_shared<MachineTimeZone>();
    return zone;
}

std::shared_ptr<const TimeZone> Exchange(std::shared_ptr<const TimeZone> zone) {
    std::lock_guard lock(ZoneMutex());
    return std::exchange(Zone(), std::move(zone));
}

}  // namespace

std::shared_ptr<const TimeZone> CurrentTimeZone() {
    std::lock_guard lock(ZoneMutex());
    return Zone();
}

ScopedTimeZone::ScopedTimeZone(std::shared_ptr<const TimeZone> zone) : saved_(Exchange(std::move(zone))) {}

ScopedTimeZone::~ScopedTimeZone() { Exchange(std::move(saved_)); }

}  // namespace tavrik
