#pragma once
// The monotonic clock in memory: it moves only when slept on or told to, so waits take
// no time and the pacing of progress is decided by its user.
#include <chrono>
#include <vector>

#include "common/MonotonicClock.h"

namespace zu {

struct ManualClock final : MonotonicClock {
    mutable std::chrono::milliseconds time{1000};
    std::chrono::milliseconds step{0};  // added before every reading
    std::vector<std::chrono::milliseconds> sleeps;
    std::chrono::milliseconds now() const override { return time += step; }
    void sleepFor(std::chrono::milliseconds span) override {
        sleeps.push_back(span);
        time += span;
    }
};

}  // namespace zu
