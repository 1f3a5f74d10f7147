#pragma once
// The side's real HTTP transfer adapters (libcurl natively, WinINet under Wine).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/TransferPorts.h"

namespace zu::test {

std::unique_ptr<DownloadClient> makeSideDownloadClient(std::chrono::milliseconds timeout = kTransferTimeout);
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout = kTransferTimeout);
// With the test's answers to credential questions, and through `proxy` ("host:port").
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout, CredentialPrompt& prompt,
                                                   const std::string& proxy = {});

// Whether the side's upload adapter ends a transfer to a server that accepted the
// connection and then never answers (downloads bound every wait themselves). Every
// blocking call of the WinINet upload runs under the stall watchdog, which closes its
// handle when the time-out passes (Wine included).
bool sideBoundsSilentUploads();
// Whether an upload resent with the credentials the user gave after a 401 carries them,
// and an upload through an explicit proxy reaches it as the proxy's tests expect. Wine's
// WinINet sends no credentials set on a request that HttpSendRequestEx starts, and its
// proxied request does not reach the test proxy's route.
bool sideAuthenticatesUploads();

// A user's answer to a credential prompt (user, password); nothing: declined.
using PromptAnswer = std::optional<std::pair<std::string, std::string>>;
// A download client that goes through `proxy` ("127.0.0.1:port") and answers credential
// prompts with `prompt`; null when the side's prompt cannot be answered by a test.
std::unique_ptr<DownloadClient> makeSideDownloadClientVia(const std::string& proxy,
                                                          std::function<PromptAnswer(bool proxy)> prompt,
                                                          std::chrono::milliseconds timeout);
// The User-Agent the side's download requests carry.
std::string sideAgentName();

}  // namespace zu::test
