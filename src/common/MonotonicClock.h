#pragma once
// Port: a monotonic clock and a pause, so that pacing and back-off stay testable.
#include <chrono>
#include <thread>

namespace zu {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    virtual void sleepFor(std::chrono::milliseconds span) = 0;
};

// The standard library's steady clock (no OS header needed).
class SteadyClock final : public MonotonicClock {
public:
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleepFor(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
};

}  // namespace zu
