#pragma once
// A transfer's progress on the dialog: every position is kept, but shown (and the dialog's
// messages pumped, which costs more than the transfer's own calls) at most once per
// interval, at once when asked, and always when flushed.
#include <chrono>

#include "common/MonotonicClock.h"
#include "update/ProgressSink.h"

namespace zu {

class PacedProgress {
public:
    static constexpr std::chrono::milliseconds kInterval{50};

    PacedProgress(ProgressSink& sink, MonotonicClock& clock) : sink_(sink), clock_(clock), last_(clock.now()) {}

    // Shown now when `now` or when the interval has passed since the last one shown;
    // otherwise kept for the next report or flush.
    void report(int position, bool now = false) {
        pending_ = position;
        if (now || clock_.now() - last_ >= kInterval) flush();
    }
    // Shows the position kept, if any.
    void flush() {
        if (pending_ < 0) return;
        sink_.SetPosition(pending_, true);
        pending_ = -1;
        last_ = clock_.now();
    }

private:
    ProgressSink& sink_;
    MonotonicClock& clock_;
    std::chrono::milliseconds last_;
    int pending_ = -1;
};

}  // namespace zu
