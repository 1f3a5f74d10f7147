#include "support/SideTransfers.h"

#include "platform/portable/CurlDownloadClient.h"
#include "platform/portable/CurlUploadClient.h"

namespace zu::test {

std::unique_ptr<DownloadClient> makeSideDownloadClient(std::chrono::milliseconds timeout) {
    return std::make_unique<CurlDownloadClient>(timeout);
}
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout) {
    return std::make_unique<CurlUploadClient>(timeout);
}
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout, CredentialPrompt& prompt,
                                                   const std::string& proxy) {
    return std::make_unique<CurlUploadClient>(timeout, &prompt, proxy);
}

bool sideBoundsSilentServers() { return true; }

bool sideBoundsSilentUploads() { return true; }

bool sideAuthenticatesUploads() { return true; }

}  // namespace zu::test
