#include "platform/win32/WinInetUploadClient.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/TransferPacer.h"
#include "platform/win32/InternetHandle.h"
#include "platform/win32/DeadlineCaller.h"
#include "platform/win32/StallWatchdog.h"

namespace zu {
namespace {

// Reload, do not write to the cache, keep the connection (connection-based
// authentication needs it), and never follow a redirect: a POST is not sent on to an
// address the page did not name and the transfer gate did not see, so a 3xx answer
// fails the upload.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                                INTERNET_FLAG_NO_AUTO_REDIRECT;
constexpr DWORD kSendFlags = 0x20;
// The smallest write worth a call, and the largest: the pacer grows them in between while
// the connection keeps up.
constexpr std::size_t kMinWrite = 8 * 1024;
constexpr std::size_t kMaxWrite = 1024 * 1024;

struct CredentialOptions {
    DWORD user, password;
};
constexpr CredentialOptions kServerOptions{INTERNET_OPTION_USERNAME, INTERNET_OPTION_PASSWORD};
constexpr CredentialOptions kProxyOptions{INTERNET_OPTION_PROXY_USERNAME, INTERNET_OPTION_PROXY_PASSWORD};

std::string queryText(HINTERNET handle, DWORD option) {
    char text[512] = {};
    DWORD size = sizeof text;
    if (!InternetQueryOptionA(handle, option, text, &size)) return {};
    return std::string(text, std::min<DWORD>(size, sizeof text - 1));
}

bool setText(HINTERNET handle, DWORD option, const std::string& text) {
    return InternetSetOptionA(handle, option, const_cast<char*>(text.c_str()), static_cast<DWORD>(text.size())) != FALSE;
}

class WinInetUploadConnection final : public UploadConnection {
public:
    WinInetUploadConnection(win::InternetHandle session, win::InternetHandle connection, const UploadRequest& request,
                            std::chrono::milliseconds timeout, CredentialPrompt* prompt)
        : prompt_(prompt),
          request_(request),
          timeout_(timeout),
          session_(std::move(session)),
          connection_(std::move(connection)),
          watchdog_(std::make_unique<win::StallWatchdog>(timeout)) {
        // User info written in the address is the server's credentials.
        if (request.address.hasCredentials())
            serverCredentials_ =
                Credentials{percentDecoded(request.address.user), percentDecoded(request.address.password)};
    }

    // Opens the request; the connection's handles stay for the later attempts.
    bool open() {
        const char* accept[] = {"*/*", nullptr};
        const std::string object = request_.address.target();
        DWORD flags = kRequestFlags | (request_.address.secure() ? INTERNET_FLAG_SECURE : 0);
        // A later attempt does not go out on a kept connection: the one the last attempt
        // used may be the one the server dropped (Wine would send into it again).
        if (attempts_ > 0) flags &= ~static_cast<DWORD>(INTERNET_FLAG_KEEP_CONNECTION);
        handle_ = win::InternetHandle(
            HttpOpenRequestA(connection_.get(), "POST", object.c_str(), "HTTP/1.0", "", accept, flags, 0));
        if (!handle_) return false;
        win::setTransferTimeouts(handle_.get(), timeout_);  // some stacks take them per request only
        if (serverCredentials_) applyCredentials(*serverCredentials_, kServerOptions);
        if (proxyCredentials_) applyCredentials(*proxyCredentials_, kProxyOptions);
        return HttpAddRequestHeadersA(handle_.get(), request_.headers.c_str(), static_cast<DWORD>(-1), 0) != FALSE;
    }

    bool begin() override {
        // Every attempt after the first goes out on a request of its own: a request that
        // has been answered, dropped or ended by the watchdog is not sent again (Wine
        // refuses to), and the credentials given meanwhile go with the new one.
        if (attempts_ > 0 && !open()) {
            ++attempts_;
            lastError_ = GetLastError();
            return false;
        }
        ++attempts_;
        INTERNET_BUFFERSA buffers = {};
        buffers.dwStructSize = sizeof buffers;
        buffers.dwBufferTotal = static_cast<DWORD>(request_.bodyLength);
        bodyWritten_ = 0;
        const HINTERNET request = handle_.get();
        const CallResult result = waited([request, buffers]() mutable {
            const BOOL ok = HttpSendRequestExA(request, &buffers, nullptr, kSendFlags, 0);
            return CallResult{ok, GetLastError()};
        });
        if (!result.ok) lastError_ = result.error;
        return result.ok != FALSE;
    }

    // Written in slices, each under the watchdog and sized by the pacer: the time-out
    // measures a pause of the transfer, not the time a large block takes to a slow server.
    std::size_t write(const void* bytes, std::size_t count) override {
        const char* cursor = static_cast<const char*>(bytes);
        std::size_t done = 0;
        while (done < count) {
            const DWORD slice = static_cast<DWORD>(std::min(count - done, pacer_.next(kMinWrite)));
            const auto started = std::chrono::steady_clock::now();
            DWORD written = 0;
            BOOL ok = FALSE;
            DWORD error = 0;
            if (guarded([&] {
                    ok = InternetWriteFile(handle_.get(), cursor + done, slice, &written);
                    error = GetLastError();
                }, ok)) {
                lastError_ = ERROR_INTERNET_TIMEOUT;
                return 0;
            }
            if (!ok || written == 0) {
                lastError_ = ok ? ERROR_INTERNET_CONNECTION_ABORTED : error;
                return 0;
            }
            pacer_.record(written, std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - started));
            done += written;
            bodyWritten_ += written;
        }
        return done;
    }

    std::uint32_t end() override {
        // A body shorter than declared can never complete (a cancelled upload): abandon
        // the request at once instead of waiting for bytes that will not come.
        if (bodyWritten_ < request_.bodyLength) return ERROR_INTERNET_CONNECTION_ABORTED;
        const auto start = std::chrono::steady_clock::now();
        const HINTERNET request = handle_.get();
        const CallResult result = waited([request] {
            const BOOL ok = HttpEndRequestA(request, nullptr, kSendFlags, 0);
            return CallResult{ok, GetLastError()};
        });
        if (!result.ok) return result.error;
        DWORD status = 0, size = sizeof status;
        if (!HttpQueryInfoA(handle_.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
            status == 0) {
            // Completed without any answer: Wine does so (status 0) when the server hangs
            // up, and when its own receive time-out passes.
            return waitedOut(start) ? ERROR_INTERNET_TIMEOUT : ERROR_INTERNET_CONNECTION_ABORTED;
        }
        status_ = static_cast<int>(status);
        return 0;
    }

    int status() const override { return status_; }
    std::uint32_t lastError() const override { return lastError_; }

    bool askCredentials(CredentialAsker asker) override {
        if (!handle_) return false;
        const bool proxy = asker == CredentialAsker::proxy;
        const CredentialOptions& options = proxy ? kProxyOptions : kServerOptions;
        std::optional<Credentials> given;
        if (prompt_ != nullptr) {
            given = prompt_->ask(asker, request_.address.host);
        } else {
            // The system's own dialog reads what the answer asks for, stores what the user
            // types on the request and answers "retry"; anything else is a refusal.
            HWND owner = GetActiveWindow();
            const DWORD answer =
                InternetErrorDlg(owner != nullptr ? owner : GetDesktopWindow(), handle_.get(),
                                 ERROR_INTERNET_INCORRECT_PASSWORD,
                                 FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS, nullptr);
            if (answer == ERROR_INTERNET_FORCE_RETRY)
                given = Credentials{queryText(handle_.get(), options.user), queryText(handle_.get(), options.password)};
        }
        if (!given) return false;
        (proxy ? proxyCredentials_ : serverCredentials_) = std::move(*given);
        return true;
    }

private:
    void applyCredentials(const Credentials& credentials, const CredentialOptions& options) {
        setText(handle_.get(), options.user, credentials.user);
        setText(handle_.get(), options.password, credentials.password);
    }

    struct CallResult {
        BOOL ok = FALSE;
        DWORD error = 0;
    };

    // Runs a call that waits for the server (connecting, sending the head, waiting for the
    // answer) on a worker, while this thread asks the request's wait now and then (the
    // dialog stays served). A call the user stops, or that outlives the time-out, has its
    // handle closed under it (the documented way to end a synchronous call); it is then a
    // failure with the code that says why. The call owns everything it touches.
    template <class Call>
    CallResult waited(Call call) {
        if (!handle_) return {FALSE, ERROR_INTERNET_INCORRECT_HANDLE_STATE};
        const auto start = std::chrono::steady_clock::now();
        auto result = std::make_shared<CallResult>();
        const auto outcome = caller_.run([result, call]() mutable { *result = call(); },
                                         request_.wait == nullptr
                                             ? std::function<bool()>()
                                             : std::function<bool()>([wait = request_.wait] { return wait->keepWaiting(); }));
        if (outcome == win::DeadlineCaller::Wait::done) {
            if (!result->ok && waitedOut(start)) return {FALSE, ERROR_INTERNET_TIMEOUT};
            return *result;
        }
        handle_.reset();
        return {FALSE, outcome == win::DeadlineCaller::Wait::stopped ? ERROR_INTERNET_OPERATION_CANCELLED
                                                                     : ERROR_INTERNET_TIMEOUT};
    }

    // Runs a blocking call under the watchdog; true when it timed out: the watchdog
    // closed the request, or the stack gave up by itself after waiting the whole time-out
    // (Wine honours the receive time-out but reports it as a broken connection).
    template <class Call>
    bool guarded(Call&& call, const BOOL& succeeded) {
        if (!handle_) return true;
        const auto start = std::chrono::steady_clock::now();
        if (watchdog_->guard(handle_.get(), call)) {
            handle_.release();
            return true;
        }
        return !succeeded && waitedOut(start);
    }

    // Whether a call that began at `start` waited about the whole time-out (a stack's own
    // clock may run from a little earlier than ours).
    bool waitedOut(std::chrono::steady_clock::time_point start) const {
        return std::chrono::steady_clock::now() - start >= timeout_ * 9 / 10;
    }

    CredentialPrompt* prompt_;
    UploadRequest request_;
    std::chrono::milliseconds timeout_;
    std::optional<Credentials> serverCredentials_;
    std::optional<Credentials> proxyCredentials_;
    DWORD lastError_ = 0;
    int attempts_ = 0;
    win::InternetHandle session_;
    win::InternetHandle connection_;
    win::InternetHandle handle_;
    std::uint64_t bodyWritten_ = 0;
    std::unique_ptr<win::StallWatchdog> watchdog_;
    win::DeadlineCaller caller_{timeout_ + timeout_ / 10};
    TransferPacer pacer_{kMaxWrite};
    int status_ = 0;
};

}  // namespace

std::unique_ptr<UploadConnection> WinInetUploadClient::open(const UploadRequest& r) {
    win::InternetHandle session(
        proxy_.empty() ? InternetOpenA("FileUpload", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)
                       : InternetOpenA("FileUpload", INTERNET_OPEN_TYPE_PROXY, proxy_.c_str(), "", 0));
    if (!session) return nullptr;
    win::setTransferTimeouts(session.get(), timeout_);
    // Exactly the host and port the caller judged: nothing here reads the address as text.
    win::InternetHandle connection(InternetConnectA(session.get(), r.address.hostName().c_str(),
                                                    static_cast<INTERNET_PORT>(r.address.port), "", "",
                                                    INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return nullptr;
    auto upload = std::make_unique<WinInetUploadConnection>(std::move(session), std::move(connection), r, timeout_,
                                                            prompt_);
    if (!upload->open()) return nullptr;
    return upload;
}

}  // namespace zu
