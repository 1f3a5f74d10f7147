/*
 * A caller and one detached worker thread meet in a Shared block under one mutex and condition
 * variable. run stores a call, raises pending and waits slice by slice for finished or the
 * deadline. The worker runs each pending call outside the lock, then sets finished. Shared is
 * jointly owned, so whichever side ends last frees it.
 */
#include "platform/win32/DeadlineCaller.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "common/ComError.h"
#include "common/HttpClient.h"
#include "platform/win32/UniqueHandle.h"

namespace zu::win {

struct DeadlineCaller::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> call;
    bool pending = false;   // a call waits for the worker
    bool finished = false;  // the last call returned
    bool stopping = false;
    std::shared_ptr<Shared> self;  // the worker's own reference
};

DeadlineCaller::DeadlineCaller(std::chrono::milliseconds idle) : idle_(idle), shared_(std::make_shared<Shared>()) {
    // The worker keeps the module loaded until it has ended, even if it outlives us.
    HMODULE module = nullptr;
    // This module reference is released by the worker's final FreeLibraryAndExitThread, so its
    // code cannot be unloaded under it.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DeadlineCaller::workerMain),
                       &module);
    // Set before the thread starts; the worker moves it out first thing as its own reference.
    shared_->self = shared_;
    // The thread runs on by itself; its handle is not needed past the start.
    const win::Handle thread(CreateThread(nullptr, 0, &DeadlineCaller::workerMain, shared_.get(), 0, nullptr));
    // Without undoing these, Shared would keep itself alive and the module would stay pinned.
    if (!thread) {
        shared_->self.reset();
        if (module) FreeLibrary(module);
        throw ComError(hr::fromWin32(GetLastError()), "worker thread not started");
    }
}

// Only signals and never joins. A pending call still runs first, since the worker breaks out only
// when nothing is pending.
DeadlineCaller::~DeadlineCaller() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
}

DeadlineCaller::Wait DeadlineCaller::run(std::function<void()> call, const std::function<bool()>& keepWaiting) {
    // An abandoned call may still be running, and a new one would overwrite the shared slot.
    if (abandoned_) return Wait::timedOut;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->call = std::move(call);
    shared_->pending = true;
    shared_->finished = false;
    shared_->wake.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + idle_;
    for (;;) {
        // Never waits past the deadline: with 50 ms left and a longer slice, it waits 50 ms.
        const auto slice = std::min<std::chrono::steady_clock::duration>(kWaitSlice, deadline - std::chrono::steady_clock::now());
        if (shared_->wake.wait_for(lock, slice, [&] { return shared_->finished; })) return Wait::done;
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (!keepWaiting) continue;
        lock.unlock();  // the caller serves its window meanwhile
        const bool keep = keepWaiting();
        lock.lock();
        // A call that finished while unlocked wins over a give-up.
        if (shared_->finished) return Wait::done;
        if (!keep) {
            abandoned_ = true;
            return Wait::stopped;
        }
    }
    abandoned_ = true;
    return Wait::timedOut;
}

void DeadlineCaller::post(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->call = std::move(call);
        shared_->pending = true;
        shared_->finished = false;
    }
    shared_->wake.notify_all();
    abandoned_ = true;  // the worker is busy from now on
}

DWORD WINAPI DeadlineCaller::workerMain(void* raw) {
    // Keeps Shared alive even after the caller is destroyed.
    std::shared_ptr<Shared> shared = std::move(static_cast<Shared*>(raw)->self);
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->pending || shared->stopping; });
            if (!shared->pending) break;
            call = std::move(shared->call);
            shared->pending = false;
        }
        // Runs unlocked so run can time out and the destructor can signal meanwhile.
        call();
        call = nullptr;  // drops what the call held before the caller hears of it
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->finished = true;
        }
        shared->wake.notify_all();
    }
    // Shared is dropped before exit. The lookup then finds the pinned module, so it is released as
    // the thread ends without returning into possibly unloaded code.
    shared.reset();
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&DeadlineCaller::workerMain), &module);
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace zu::win
