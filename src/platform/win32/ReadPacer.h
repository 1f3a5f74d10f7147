#pragma once
// How much the next blocking body read may ask for. A synchronous InternetReadFile returns
// only when its buffer is full or the body ends, so asking for more than has arrived holds
// back what has. Asking only for what is buffered (at most a few KiB on some stacks) costs
// one round of calls per few KiB. The pacer asks for what the stream delivered in about
// 100 ms, measured over at least 20 ms of reading: large blocks while data flows, single
// bytes for a trickle. Until a first measure exists it asks only for what is waiting.
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace zu::win {

class ReadPacer {
public:
    static constexpr std::size_t kMaxBlock = 256 * 1024;
    static constexpr std::chrono::microseconds kHorizon{100'000};
    static constexpr std::chrono::microseconds kWindow{20'000};

    // The size of the next read, when `available` bytes are known to be waiting.
    std::size_t next(std::size_t available) const {
        return std::clamp(paced_, std::max<std::size_t>(available, 1), std::max(kMaxBlock, available));
    }

    // `bytes` arrived in `took`, counted from when the reader started waiting for them.
    void record(std::size_t bytes, std::chrono::microseconds took) {
        bytes_ += bytes;
        took_ += took;
        if (took_ < kWindow) return;
        const long double perHorizon = static_cast<long double>(bytes_) * kHorizon.count() / took_.count();
        paced_ = perHorizon >= kMaxBlock ? kMaxBlock : static_cast<std::size_t>(perHorizon);
        bytes_ = 0;
        took_ = {};
    }

private:
    std::size_t paced_ = 0;
    std::size_t bytes_ = 0;  // measured since the last estimate
    std::chrono::microseconds took_{};
};

}  // namespace zu::win
