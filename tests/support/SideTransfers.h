#pragma once
// The side's real HTTP transfer adapters (libcurl natively, WinINet under Wine).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "update/TransferPorts.h"

namespace zu::test {

std::unique_ptr<DownloadClient> makeSideDownloadClient(std::chrono::milliseconds timeout = kTransferTimeout);
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout = kTransferTimeout);

// Whether the side's upload adapter ends a transfer to a server that accepted the
// connection and then never answers (downloads always do). WinINet does through its time-out options; Wine's WinINet ignores
// them while a request waits for its answer, so the Windows test program skips that case.
bool sideBoundsSilentServers();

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
