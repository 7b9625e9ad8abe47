#pragma once
// The time source of the sandbox. Delivery states and inbox dates follow it,
// so tests can move time on without sleeping.
#include <chrono>

namespace tavrik::sandbox {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

} // namespace tavrik::sandbox
