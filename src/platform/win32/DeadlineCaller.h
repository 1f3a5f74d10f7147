#pragma once
// Runs blocking WinINet calls on a worker thread while the caller waits for at most the
// idle time-out. A call that outlives it is abandoned, not interrupted: the worker finishes
// it whenever the stack lets go, drops what the call held and ends. This bounds every wait
// on any WinINet, including stacks that ignore the time-out options and calls that a
// close from another thread does not wake.
//
// Whatever a call touches must be owned by the call itself (shared pointers captured by
// value): after an abandon, the caller's objects are gone before the call returns.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zu::win {

class DeadlineCaller {
public:
    explicit DeadlineCaller(std::chrono::milliseconds idle);
    ~DeadlineCaller();
    DeadlineCaller(const DeadlineCaller&) = delete;
    DeadlineCaller& operator=(const DeadlineCaller&) = delete;

    enum class Wait { done, timedOut, stopped };
    // Done when `call` returned in time; timedOut when it was abandoned after the idle
    // time-out, stopped when `keepWaiting` (asked about every kWaitSlice while the call
    // runs; may be empty) said to give up. After an abandon every later call is refused,
    // as the worker is still busy.
    Wait run(std::function<void()> call, const std::function<bool()>& keepWaiting = {});
    // Hands `call` to the worker without waiting (a long-running job that reports through
    // state of its own). No call may follow it.
    void post(std::function<void()> call);

private:
    struct Shared;
    static DWORD WINAPI workerMain(void* shared);

    std::chrono::milliseconds idle_;
    std::shared_ptr<Shared> shared_;
    bool abandoned_ = false;
};

}  // namespace zu::win
