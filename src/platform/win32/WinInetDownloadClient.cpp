#include "platform/win32/WinInetDownloadClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ComError.h"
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
    win::InternetHandle session;  // declared first: closed after the request
    win::InternetHandle request;
    std::vector<char> buffer;
    DWORD got = 0;
    BOOL ok = FALSE;
    DWORD error = 0;
};

[[noreturn]] void throwTimedOut() { throw ComError(kTransferTimedOut, "transfer timed out"); }

class WinInetResponse final : public DownloadResponse {
public:
    WinInetResponse(std::shared_ptr<Channel> channel, std::unique_ptr<win::DeadlineCaller> caller, std::string headers)
        : channel_(std::move(channel)), caller_(std::move(caller)), headers_(std::move(headers)) {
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

    std::size_t read(char* buffer, std::size_t max) override {
        auto channel = channel_;
        // Waiting for data first keeps a read from blocking until the whole block has come.
        if (!caller_->run([channel, max] {
                DWORD available = 0;
                channel->got = 0;
                channel->ok = InternetQueryDataAvailable(channel->request.get(), &available, 0, 0);
                channel->error = GetLastError();
                if (!channel->ok || available == 0) return;
                const DWORD want = static_cast<DWORD>(std::min<std::size_t>(available, max));
                channel->buffer.resize(std::max<std::size_t>(channel->buffer.size(), want));
                channel->ok = InternetReadFile(channel->request.get(), channel->buffer.data(), want, &channel->got);
                channel->error = GetLastError();
            }))
            throwTimedOut();
        if (!channel_->ok) win::throwInternetError(channel_->error);
        std::memcpy(buffer, channel_->buffer.data(), channel_->got);
        return channel_->got;
    }

    bool resendWithCredentials() override {
        auto channel = channel_;
        // The rest of the refusal is read first, so that the connection can carry the resend.
        if (!caller_->run([channel] {
                char sink[4096];
                DWORD n = 0;
                while (InternetReadFile(channel->request.get(), sink, sizeof sink, &n) && n > 0) {
                }
            }))
            throwTimedOut();
        // The progress dialog is the active window of this thread while a run goes on.
        const DWORD answer = InternetErrorDlg(GetActiveWindow(), channel_->request.get(), ERROR_INTERNET_INCORRECT_PASSWORD,
                                              FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA |
                                                  FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                                              nullptr);
        if (answer != ERROR_INTERNET_FORCE_RETRY) return false;
        const std::string headers = headers_;
        if (!caller_->run([channel, headers] {
                channel->ok = HttpSendRequestA(channel->request.get(), headers.empty() ? nullptr : headers.c_str(),
                                               static_cast<DWORD>(headers.size()), nullptr, 0);
                channel->error = GetLastError();
            }))
            throwTimedOut();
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

std::unique_ptr<DownloadResponse> WinInetDownloadClient::open(const std::string& url, const std::string& headers) {
    auto channel = std::make_shared<Channel>();
    const std::wstring proxy(proxy_.begin(), proxy_.end());
    channel->session = win::InternetHandle(
        InternetOpenW(agentName().c_str(), proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY,
                      proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0));
    if (!channel->session) win::throwInternetError(GetLastError());
    win::setTransferTimeouts(channel->session.get(), timeout_);
    auto caller = std::make_unique<win::DeadlineCaller>(timeout_);
    if (!caller->run([channel, url, headers] {
            channel->request = win::InternetHandle(
                InternetOpenUrlA(channel->session.get(), url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                 static_cast<DWORD>(headers.size()), kRequestFlags, 0));
            channel->error = GetLastError();
        }))
        throwTimedOut();
    if (!channel->request) win::throwInternetError(channel->error);
    win::setTransferTimeouts(channel->request.get(), timeout_);  // some stacks take them per request only
    return std::make_unique<WinInetResponse>(std::move(channel), std::move(caller), headers);
}

}  // namespace zu
