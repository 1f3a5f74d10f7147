#pragma once
// Port: the passing of time as the phases need it: a monotonic reading (how often progress
// is shown) and a wait (a busy installer). Tests give a clock that moves only when told.
#include <chrono>
#include <thread>

namespace zu {

class PhaseClock {
public:
    virtual ~PhaseClock() = default;
    // A monotonic reading; only differences between readings mean anything.
    virtual std::chrono::milliseconds now() = 0;
    // Blocks the calling thread for `span`.
    virtual void sleep(std::chrono::milliseconds span) = 0;
};

// The standard library's steady clock: right on every side.
class SteadyPhaseClock final : public PhaseClock {
public:
    std::chrono::milliseconds now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
};

}  // namespace zu
