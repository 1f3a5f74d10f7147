#pragma once
// The GET port over libcurl: the address rebuilt from its parts (canonical, so libcurl
// reads it exactly one way; user info given apart as credentials), http and https only,
// redirects not followed; the body is
// handed out in reads of the caller's size as it arrives, with at most about 1 MiB held back.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/HttpClient.h"
#include "common/TransferPorts.h"

namespace zu {

struct CurlDownloadOptions {
    std::chrono::milliseconds idleTimeout = kTransferTimeout;
    std::string agent = "ZeltoUpdate";
    std::string proxy;  // "": libcurl's own choice (the environment)
    // Answers a 401 (server) or 407 (proxy = true); nothing: the user declined.
    std::function<std::optional<Credentials>(bool proxy)> prompt;
};

class CurlDownloadClient final : public DownloadClient {
public:
    explicit CurlDownloadClient(std::chrono::milliseconds timeout = kTransferTimeout) { options_.idleTimeout = timeout; }
    explicit CurlDownloadClient(CurlDownloadOptions options) : options_(std::move(options)) {}
    std::unique_ptr<DownloadResponse> open(const WebAddress& address, const std::string& headers,
                                           TransferWait* wait = nullptr) override;

private:
    CurlDownloadOptions options_;
};

}  // namespace zu
