#include "platform/win32/StallWatchdog.h"

#include <algorithm>

namespace zu::win {

StallWatchdog::StallWatchdog(std::chrono::milliseconds timeout) : timeout_(timeout), thread_([this] { watch(); }) {}

StallWatchdog::~StallWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// No wake-up here: the watcher polls the deadline, so a call costs one uncontended lock.
void StallWatchdog::arm(HINTERNET handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = handle;
    fired_ = false;
    // A little beyond the time-out, so that a stack that honours it reports first.
    deadline_ = std::chrono::steady_clock::now() + timeout_ + timeout_ / 10;
}

bool StallWatchdog::disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = nullptr;
    return fired_;
}

void StallWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto poll = std::clamp(timeout_ / 20, std::chrono::milliseconds(20), std::chrono::milliseconds(500));
    while (!stopping_) {
        if (armed_ && std::chrono::steady_clock::now() >= deadline_) {
            InternetCloseHandle(armed_);
            armed_ = nullptr;
            fired_ = true;
        }
        wake_.wait_for(lock, poll);
    }
}

}  // namespace zu::win
