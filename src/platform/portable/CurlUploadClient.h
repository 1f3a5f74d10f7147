#pragma once
// Upload port over libcurl: an HTTP/1.0 POST whose body the caller writes piece by piece;
// curl pulls each piece straight from the caller's memory (the mapped file) as it sends.
#include <chrono>
#include <string>

#include "common/TransferPorts.h"

namespace zu {

class CurlUploadClient final : public UploadClient {
public:
    // `prompt` answers 401 and 407 (none: declined). `proxy` ("host:port") replaces the
    // environment's proxy settings.
    explicit CurlUploadClient(std::chrono::milliseconds timeout = kTransferTimeout, CredentialPrompt* prompt = nullptr,
                              std::string proxy = {})
        : timeout_(timeout), prompt_(prompt), proxy_(std::move(proxy)) {}
    std::unique_ptr<UploadConnection> open(const UploadRequest& request) override;

private:
    std::chrono::milliseconds timeout_;
    CredentialPrompt* prompt_;
    std::string proxy_;
};

}  // namespace zu
