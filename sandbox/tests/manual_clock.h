#pragma once
// A clock that tests move on by hand.
#include "time/clock.h"

#include <atomic>

namespace tavrik::sandbox::testing {

class ManualClock final : public Clock {
public:
    // Starts at 2024-05-01T10:03:07Z.
    explicit ManualClock(TimePoint start = TimePoint{std::chrono::seconds{1714557787}}) : now_(start) {}
    TimePoint now() const override { return now_.load(); }
    void advance(std::chrono::milliseconds by) { now_.store(now_.load() + by); }

private:
    std::atomic<TimePoint> now_;
};

}  // namespace tavrik::sandbox::testing
