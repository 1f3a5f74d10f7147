#pragma once
// The GET port over WinINet: InternetConnect to the address's host and port, a GET of its
// target, without the URL cache and without following redirects; every blocking call
// waits at most the idle time-out, asking the caller's wait now and then.
#include <chrono>
#include <string>

#include "common/HttpClient.h"

namespace zu {

class WinInetDownloadClient final : public DownloadClient {
public:
    // `proxy` ("host:port"): that proxy instead of the system's settings.
    explicit WinInetDownloadClient(std::chrono::milliseconds idleTimeout = kTransferTimeout, std::string proxy = {})
        : timeout_(idleTimeout), proxy_(std::move(proxy)) {}
    std::unique_ptr<DownloadResponse> open(const WebAddress& address, const std::string& headers,
                                           TransferWait* wait = nullptr) override;

    // The User-Agent: the file name, without extension, of the module this code is in.
    static std::wstring agentName();

private:
    std::chrono::milliseconds timeout_;
    std::string proxy_;
};

}  // namespace zu
