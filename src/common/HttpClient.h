#pragma once
// Port: one HTTP GET, for catalogues and for downloads. The core hands over an address it
// has parsed and judged (see WebAddress); the adapter connects to exactly its host and port
// and asks for exactly its target, follows no redirect, never answers from a cache and
// bounds every wait for the network by the idle time-out. Transport failures raise
// ComError with the platform's code; a stalled transfer raises ComError(kTransferTimedOut).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/ComError.h"
#include "common/WebAddress.h"

namespace zu {

// Connect, send and receive time-out of every transfer.
inline constexpr std::chrono::milliseconds kTransferTimeout{60000};
// ERROR_INTERNET_TIMEOUT as a result code.
inline constexpr HResult kTransferTimedOut = hr::fromWin32(12002);
// ERROR_INTERNET_TIMEOUT as a platform code.
inline constexpr std::uint32_t kTransferTimedOutCode = 12002;
// How often a waiting transfer asks its caller whether to go on waiting.
inline constexpr std::chrono::milliseconds kWaitSlice{100};

// Answers that send the client to their Location; 401 and 407 ask for credentials.
constexpr bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
constexpr bool asksForCredentials(int status) { return status == 401 || status == 407; }

// ERROR_HTTP_REDIRECT_FAILED: more redirects than a transfer follows.
inline constexpr HResult kTooManyRedirects = hr::fromWin32(12156);

// The caller of a transfer that keeps a window alive: while a call waits for the network
// it is asked, about every kWaitSlice, whether to go on (it serves its window meanwhile).
// When it says no, the call is abandoned with ComError(hr::abort).
class TransferWait {
public:
    virtual ~TransferWait() = default;
    virtual bool keepWaiting() = 0;
};

// An open response.
class DownloadResponse {
public:
    virtual ~DownloadResponse() = default;
    virtual int status() const = 0;
    // The declared body length, or -1 when the answer declares none.
    virtual std::int64_t declaredLength() const = 0;
    // Up to `max` bytes of the body; 0 at its end.
    virtual std::size_t read(char* buffer, std::size_t max) = 0;
    // The value of a header of the answer (Location, ETag, Content-Type...), or "".
    virtual std::string header(const std::string& name) const = 0;
    // For a 401 or 407 answer: asks the user for credentials with the platform's prompt
    // and sends the request again on this response. False when the user declines.
    virtual bool resendWithCredentials() = 0;
};

class DownloadClient {
public:
    virtual ~DownloadClient() = default;
    // A GET of `address` with `headers` added (lines ending in CR LF), its user info (if
    // any) given to the server as credentials. A 3xx answer comes back with its Location.
    // `wait` (may be null) is asked while the request and every later read wait.
    virtual std::unique_ptr<DownloadResponse> open(const WebAddress& address, const std::string& headers,
                                                   TransferWait* wait = nullptr) = 0;
};

}  // namespace zu
