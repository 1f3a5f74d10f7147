#include "support/SideTransfers.h"

#include "platform/win32/WinInetDownloadClient.h"
#include "platform/win32/WinInetUploadClient.h"

namespace zu::test {

std::unique_ptr<DownloadClient> makeSideDownloadClient(std::chrono::milliseconds timeout) {
    return std::make_unique<WinInetDownloadClient>(timeout);
}
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout) {
    return std::make_unique<WinInetUploadClient>(timeout);
}
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout, CredentialPrompt& prompt,
                                                   const std::string& proxy) {
    return std::make_unique<WinInetUploadClient>(timeout, &prompt, proxy);
}

std::unique_ptr<DownloadClient> makeSideDownloadClientVia(const std::string&, std::function<PromptAnswer(bool)>,
                                                          std::chrono::milliseconds) {
    return nullptr;  // the prompt is the platform's own dialog
}

std::string sideAgentName() {
    const std::wstring name = WinInetDownloadClient::agentName();
    return std::string(name.begin(), name.end());
}

bool sideBoundsSilentUploads() { return true; }

bool sideAuthenticatesUploads() { return false; }

}  // namespace zu::test
