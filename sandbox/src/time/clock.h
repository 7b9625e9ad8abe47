#pragma once
// The time source of the sandbox. Delivery states and inbox dates follow it,
// so tests can move time on without sleeping.
#include <chrono>

namespace tavrik::sandbox {

// Milliseconds: the service's resolution, and a range that holds the years
// 1 to 9999 of date-time texts.
using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    }
};

}  // namespace tavrik::sandbox
