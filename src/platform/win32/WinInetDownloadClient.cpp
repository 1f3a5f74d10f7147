#include "platform/win32/WinInetDownloadClient.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/ComError.h"
#include "common/TransferPacer.h"
#include "platform/win32/DeadlineCaller.h"
#include "platform/win32/InternetHandle.h"
#include "platform/win32/WinInetError.h"

namespace zu {
namespace {

// Never answered from the URL cache nor written to it; redirects come back to the caller.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                                INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI;

// What the blocking calls touch; shared with the worker, so that an abandoned call never
// reaches a response that is gone.
struct Channel {
    win::InternetHandle session;  // declared first: closed after the connection and the request
    win::InternetHandle connection;
    win::InternetHandle request;
    DWORD got = 0;
    BOOL ok = FALSE;
    DWORD error = 0;

    // The body, read ahead by the worker in blocks (at most kReadAhead bytes waiting).
    std::mutex mutex;
    std::condition_variable changed;
    struct Block {
        std::unique_ptr<char[]> bytes;  // not zero-filled: the read overwrites it
        std::size_t size = 0;
    };
    std::deque<Block> blocks;
    std::size_t frontOffset = 0;  // bytes of blocks.front() already handed on
    std::size_t queued = 0;       // bytes waiting in blocks
    bool ended = false;    // the worker has stopped reading (end of body or `error`)
    bool stopped = false;  // the reader is gone: the worker stops
};

constexpr std::size_t kReadAhead = 1024 * 1024;
constexpr DWORD kSocketTimedOut = 10060;  // WSAETIMEDOUT
constexpr std::size_t kReadBlock = 256 * 1024;  // the largest single read

// The worker's read-ahead loop. Asking what is available first blocks until something has
// come; the pacer then sizes the read so that a flowing body moves in large blocks while
// a trickle is handed on as it arrives.
void readAhead(const std::shared_ptr<Channel>& channel) {
    using std::chrono::steady_clock;
    TransferPacer pacer(kReadBlock);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(channel->mutex);
            channel->changed.wait(lock, [&] { return channel->stopped || channel->queued < kReadAhead; });
            if (channel->stopped) return;
        }
        const auto started = steady_clock::now();
        DWORD available = 0, got = 0, error = 0;
        Channel::Block block;
        BOOL ok = InternetQueryDataAvailable(channel->request.get(), &available, 0, 0);
        if (ok && available > 0) {
            const std::size_t size = pacer.next(available);
            block.bytes.reset(new char[size]);
            ok = InternetReadFile(channel->request.get(), block.bytes.get(), static_cast<DWORD>(size), &got);
            pacer.record(got, std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - started));
        }
        if (!ok) error = GetLastError();
        block.size = got;
        {
            std::lock_guard<std::mutex> lock(channel->mutex);
            if (got > 0) {
                channel->queued += got;
                channel->blocks.push_back(std::move(block));
            }
            channel->error = error;
            channel->ended = !ok || got == 0;
        }
        channel->changed.notify_all();
        if (!ok || got == 0) return;
    }
}

[[noreturn]] void throwTimedOut() { throw ComError(kTransferTimedOut, "transfer timed out"); }

// What a wait that did not end with the call means to the caller.
void raiseUnlessDone(win::DeadlineCaller::Wait wait) {
    if (wait == win::DeadlineCaller::Wait::stopped) throw ComError(hr::abort, "transfer stopped by the user");
    if (wait == win::DeadlineCaller::Wait::timedOut) throwTimedOut();
}

std::function<bool()> askerOf(TransferWait* wait) {
    if (wait == nullptr) return {};
    return [wait] { return wait->keepWaiting(); };
}

class WinInetResponse final : public DownloadResponse {
public:
    WinInetResponse(std::shared_ptr<Channel> channel, std::unique_ptr<win::DeadlineCaller> caller, std::string headers,
                    std::chrono::milliseconds timeout, TransferWait* wait)
        : channel_(std::move(channel)),
          caller_(std::move(caller)),
          headers_(std::move(headers)),
          timeout_(timeout),
          wait_(wait) {
        readHead();
    }

    int status() const override { return status_; }
    std::int64_t declaredLength() const override { return declaredLength_; }

    std::string header(const std::string& name) const override {
        char value[2048] = {};
        if (name.size() >= sizeof value) return {};
        std::memcpy(value, name.c_str(), name.size() + 1);
        DWORD size = sizeof value - 1;
        if (!HttpQueryInfoA(channel_->request.get(), HTTP_QUERY_CUSTOM, value, &size, nullptr)) return {};
        return std::string(value, size);
    }

    ~WinInetResponse() override {
        {
            std::lock_guard<std::mutex> lock(channel_->mutex);
            channel_->stopped = true;
        }
        channel_->changed.notify_all();
    }

    std::size_t read(char* buffer, std::size_t max) override {
        if (!readingAhead_) {
            auto channel = channel_;
            caller_->post([channel] { readAhead(channel); });
            readingAhead_ = true;
        }
        Channel& c = *channel_;
        std::unique_lock<std::mutex> lock(c.mutex);
        // Waited for in slices: between them the caller may serve its window and give up.
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        while (!c.changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                             kWaitSlice, deadline - std::chrono::steady_clock::now()),
                                   [&] { return !c.blocks.empty() || c.ended; })) {
            if (std::chrono::steady_clock::now() >= deadline) {
                c.stopped = true;
                throwTimedOut();
            }
            if (wait_ == nullptr) continue;
            lock.unlock();
            const bool keep = wait_->keepWaiting();
            lock.lock();
            if (!keep) {
                c.stopped = true;
                throw ComError(hr::abort, "transfer stopped by the user");
            }
        }
        if (!c.blocks.empty()) {
            const Channel::Block& front = c.blocks.front();
            const std::size_t n = std::min(max, front.size - c.frontOffset);
            std::memcpy(buffer, front.bytes.get() + c.frontOffset, n);
            c.frontOffset += n;
            c.queued -= n;
            if (c.frontOffset == front.size) {
                c.blocks.pop_front();
                c.frontOffset = 0;
            }
            lock.unlock();
            c.changed.notify_all();
            return n;
        }
        // A stack that honours the receive time-out reports it as its own code or as the
        // socket's (WSAETIMEDOUT): either is the idle time-out.
        if (c.error == ERROR_INTERNET_TIMEOUT || c.error == kSocketTimedOut) throwTimedOut();
        if (c.error != 0) win::throwInternetError(c.error);
        return 0;
    }

    bool resendWithCredentials() override {
        auto channel = channel_;
        // The rest of the refusal is read first, so that the connection can carry the resend.
        raiseUnlessDone(caller_->run(
            [channel] {
                char sink[4096];
                DWORD n = 0;
                while (InternetReadFile(channel->request.get(), sink, sizeof sink, &n) && n > 0) {
                }
            },
            askerOf(wait_)));
        // The progress dialog is the active window of this thread while a run goes on.
        const DWORD answer = InternetErrorDlg(GetActiveWindow(), channel_->request.get(), ERROR_INTERNET_INCORRECT_PASSWORD,
                                              FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA |
                                                  FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                                              nullptr);
        if (answer != ERROR_INTERNET_FORCE_RETRY) return false;
        const std::string headers = headers_;
        raiseUnlessDone(caller_->run(
            [channel, headers] {
                channel->ok = HttpSendRequestA(channel->request.get(), headers.empty() ? nullptr : headers.c_str(),
                                               static_cast<DWORD>(headers.size()), nullptr, 0);
                channel->error = GetLastError();
            },
            askerOf(wait_)));
        if (!channel_->ok) win::throwInternetError(channel_->error);
        readHead();
        return true;
    }

private:
    void readHead() {
        DWORD status = 0, size = sizeof status;
        // Only HTTP answers carry a status; other schemes count as delivered.
        status_ = HttpQueryInfoA(channel_->request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                                 &size, nullptr)
                      ? static_cast<int>(status)
                      : 200;
        char length[32] = {};
        DWORD lengthSize = sizeof length - 1;
        declaredLength_ = HttpQueryInfoA(channel_->request.get(), HTTP_QUERY_CONTENT_LENGTH, length, &lengthSize, nullptr)
                              ? std::strtoll(length, nullptr, 10)
                              : -1;
    }

    std::shared_ptr<Channel> channel_;
    std::unique_ptr<win::DeadlineCaller> caller_;
    std::string headers_;
    std::chrono::milliseconds timeout_;
    TransferWait* wait_;
    bool readingAhead_ = false;
    int status_ = 0;
    std::int64_t declaredLength_ = -1;
};

}  // namespace

std::wstring WinInetDownloadClient::agentName() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&WinInetDownloadClient::agentName), &module);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    // A module loaded through its short path reports that one.
    wchar_t longPath[MAX_PATH] = {};
    const DWORD n = GetLongPathNameW(path, longPath, MAX_PATH);
    std::wstring name = n > 0 && n < MAX_PATH ? longPath : path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.rfind(L'.'));
}

std::unique_ptr<DownloadResponse> WinInetDownloadClient::open(const WebAddress& address, const std::string& headers,
                                                              TransferWait* wait) {
    auto channel = std::make_shared<Channel>();
    const std::wstring proxy(proxy_.begin(), proxy_.end());
    channel->session = win::InternetHandle(
        InternetOpenW(agentName().c_str(), proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY,
                      proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0));
    if (!channel->session) win::throwInternetError(GetLastError());
    win::setTransferTimeouts(channel->session.get(), timeout_);
    // Exactly the host, port and target the caller judged: nothing here reads the address
    // as text again.
    const std::string host = address.hostName();
    const auto port = static_cast<INTERNET_PORT>(address.port);
    const std::string user = percentDecoded(address.user), password = percentDecoded(address.password);
    const std::string target = address.target();
    const DWORD flags = kRequestFlags | (address.secure() ? INTERNET_FLAG_SECURE : 0);
    const std::chrono::milliseconds timeout = timeout_;
    auto caller = std::make_unique<win::DeadlineCaller>(timeout_);
    raiseUnlessDone(caller->run(
        [channel, host, port, user, password, target, headers, flags, timeout] {
            channel->connection = win::InternetHandle(
                InternetConnectA(channel->session.get(), host.c_str(), port, user.empty() ? nullptr : user.c_str(),
                                 password.empty() ? nullptr : password.c_str(), INTERNET_SERVICE_HTTP, 0, 0));
            if (!channel->connection) {
                channel->error = GetLastError();
                return;
            }
            const char* accept[] = {"*/*", nullptr};
            channel->request = win::InternetHandle(
                HttpOpenRequestA(channel->connection.get(), "GET", target.c_str(), nullptr, nullptr, accept, flags, 0));
            if (!channel->request) {
                channel->error = GetLastError();
                return;
            }
            win::setTransferTimeouts(channel->request.get(), timeout);  // some stacks take them per request only
            channel->ok = HttpSendRequestA(channel->request.get(), headers.empty() ? nullptr : headers.c_str(),
                                           static_cast<DWORD>(headers.size()), nullptr, 0);
            channel->error = GetLastError();
        },
        askerOf(wait)));
    if (!channel->request || !channel->ok) win::throwInternetError(channel->error);
    return std::make_unique<WinInetResponse>(std::move(channel), std::move(caller), headers, timeout_, wait);
}

}  // namespace zu
