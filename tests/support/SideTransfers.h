#pragma once
// The side's real HTTP transfer adapters (libcurl natively, WinINet under Wine).
#include <chrono>
#include <memory>
#include <string>

#include "update/TransferPorts.h"

namespace zu::test {

std::unique_ptr<DownloadClient> makeSideDownloadClient(std::chrono::milliseconds timeout = kTransferTimeout);
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout = kTransferTimeout);
// With the test's answers to credential questions, and through `proxy` ("host:port").
std::unique_ptr<UploadClient> makeSideUploadClient(std::chrono::milliseconds timeout, CredentialPrompt& prompt,
                                                   const std::string& proxy = {});

// Whether the side's adapters end a transfer to a server that accepted the connection and
// then never answers. WinINet does through its time-out options; Wine's WinINet ignores
// them while a request waits for its answer, so the Windows test program skips that case.
bool sideBoundsSilentServers();
// The same for uploads: every blocking call of the WinINet upload runs under the stall
// watchdog, which closes its handle when the time-out passes (Wine included).
bool sideBoundsSilentUploads();
// Whether an upload resent with the credentials the user gave after a 401 carries them,
// and an upload through an explicit proxy reaches it as the proxy's tests expect. Wine's
// WinINet sends no credentials set on a request that HttpSendRequestEx starts, and its
// proxied request does not reach the test proxy's route.
bool sideAuthenticatesUploads();

}  // namespace zu::test
