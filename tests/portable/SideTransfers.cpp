/*
 * Creates the native side's libcurl-backed transfer clients for tests and answers the side's
 * capability questions with fixed values.
 */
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

std::unique_ptr<DownloadClient> makeSideDownloadClientVia(const std::string& proxy,
                                                          std::function<PromptAnswer(bool proxy)> prompt,
                                                          std::chrono::milliseconds timeout) {
    CurlDownloadOptions options;
    options.idleTimeout = timeout;
    options.proxy = "http://" + proxy;
    // Adapts the test's prompt to the adapter's: a declined answer becomes nullopt, and a user and
    // password become Credentials.
    options.prompt = [prompt](bool forProxy) -> std::optional<Credentials> {
        const PromptAnswer answer = prompt(forProxy);
        if (!answer) return std::nullopt;
        return Credentials{answer->first, answer->second};
    };
    return std::make_unique<CurlDownloadClient>(std::move(options));
}

// Reads the agent from a default-constructed options object, so the answer follows the adapter's
// own default.
std::string sideAgentName() { return CurlDownloadOptions{}.agent; }

bool sideBoundsSilentUploads() { return true; }

bool sideAuthenticatesUploads() { return true; }

}  // namespace zu::test
