#pragma once
// A phase clock that moves only when slept on or told to: waits take no time, and the
// pacing of progress is decided by the test.
#include <chrono>
#include <vector>

#include "update/PhaseClock.h"

namespace zu::test {

struct ManualClock final : PhaseClock {
    std::chrono::milliseconds time{1000};
    std::chrono::milliseconds step{0};  // added before every reading
    std::vector<std::chrono::milliseconds> sleeps;
    std::chrono::milliseconds now() override { return time += step; }
    void sleep(std::chrono::milliseconds span) override {
        sleeps.push_back(span);
        time += span;
    }
};

}  // namespace zu::test
