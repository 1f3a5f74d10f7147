#pragma once
// How much the next transfer call may move. A blocking read returns only when its buffer
// is full or the body ends, a write only when all of it went, and the run checks cancel
// only between calls: a call that asks for more than the connection carries in a while
// holds back what has come, looks like a stall to a watchdog, or leaves the user waiting.
// Small calls cost a round of system calls each. The pacer asks for about 100 ms of what
// the connection carried in the last call, growing at most twofold per call from the
// caller's floor, so that one quick call (a buffered byte, an empty socket buffer) never
// sets a large size.
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace zu {

class TransferPacer {
public:
    static constexpr std::chrono::microseconds kHorizon{100'000};

    explicit TransferPacer(std::size_t largest) : largest_(largest), rateCap_(largest) {}

    // The size of the next call; never below `floor` (what is known to be waiting, or the
    // smallest call worth making) nor above the largest unless the floor is.
    std::size_t next(std::size_t floor) const {
        floor = std::max<std::size_t>(floor, 1);
        return std::clamp(std::min(2 * last_, rateCap_), floor, std::max(largest_, floor));
    }

    // The last call moved `bytes` in `took`, counted from when it started waiting for them.
    void record(std::size_t bytes, std::chrono::microseconds took) {
        last_ = bytes;
        const long double perHorizon =
            static_cast<long double>(bytes) * kHorizon.count() / std::max<long long>(took.count(), 1);
        rateCap_ = perHorizon >= largest_ ? largest_ : static_cast<std::size_t>(perHorizon);
    }

private:
    std::size_t largest_;
    std::size_t last_ = 0;  // nothing moved yet: only the floor
    std::size_t rateCap_;
};

}  // namespace zu
