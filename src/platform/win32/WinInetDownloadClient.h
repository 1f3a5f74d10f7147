#pragma once
// Download port over WinINet: InternetOpenUrlA without the URL cache and without
// following redirects; every blocking call waits at most the idle time-out.
#include <chrono>
#include <string>

#include "update/TransferPorts.h"

namespace zu {

class WinInetDownloadClient final : public DownloadClient {
public:
    // `proxy` ("host:port"): that proxy instead of the system's settings.
    explicit WinInetDownloadClient(std::chrono::milliseconds idleTimeout = kTransferTimeout, std::string proxy = {})
        : timeout_(idleTimeout), proxy_(std::move(proxy)) {}
    std::unique_ptr<DownloadResponse> open(const std::string& url, const std::string& headers) override;

    // The User-Agent: the file name, without extension, of the module this code is in.
    static std::wstring agentName();

private:
    std::chrono::milliseconds timeout_;
    std::string proxy_;
};

}  // namespace zu
