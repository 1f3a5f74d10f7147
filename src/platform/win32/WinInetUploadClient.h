#pragma once
// Upload port over the WinINet request calls: one POST request that HttpSendRequestExA
// starts, InternetWriteFile feeds and HttpEndRequestA completes.
#include <chrono>
#include <string>

#include "common/TransferPorts.h"

namespace zu {

class WinInetUploadClient final : public UploadClient {
public:
    // `prompt` replaces the system's credentials dialog (InternetErrorDlg) after a 401 or
    // 407; `proxy` ("host:port") replaces the system's proxy settings.
    explicit WinInetUploadClient(std::chrono::milliseconds timeout = kTransferTimeout,
                                 CredentialPrompt* prompt = nullptr, std::string proxy = {})
        : timeout_(timeout), prompt_(prompt), proxy_(std::move(proxy)) {}
    std::unique_ptr<UploadConnection> open(const UploadRequest& request) override;

private:
    std::chrono::milliseconds timeout_;
    CredentialPrompt* prompt_;
    std::string proxy_;
};

}  // namespace zu
