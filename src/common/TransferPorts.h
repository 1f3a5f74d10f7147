#pragma once
// Ports of the uploads of an update run: one POST per uploaded file (the GET of downloads
// is common/HttpClient.h). The address comes parsed and judged; the adapter connects to
// exactly its host and port.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/ComError.h"
#include "common/HttpClient.h"
#include "common/WebAddress.h"

namespace zu {

// ERROR_INTERNET_FORCE_RETRY: the server asks for the whole request again.
inline constexpr std::uint32_t kForceRetry = 12032;

struct UploadRequest {
    WebAddress address;    // its user info, if any, goes to the server as credentials
    std::string headers;   // added header lines, each ending in CR LF
    std::uint64_t bodyLength = 0;
    // Asked while the request waits for the server (may be null); when it says no, the
    // waiting call fails at once.
    TransferWait* wait = nullptr;
};

// Who asks for credentials: the server (401) or a proxy on the way (407).
enum class CredentialAsker { server, proxy };

struct Credentials {
    std::string user;
    std::string password;
};

// Port: the user's answer when an upload is refused for want of credentials. Sides
// without a prompt of their own (the portable one) are given one; none declines.
class CredentialPrompt {
public:
    virtual ~CredentialPrompt() = default;
    // Nothing when the user declined.
    virtual std::optional<Credentials> ask(CredentialAsker asker, const std::string& host) = 0;
};

// An opened POST request; it may be sent more than once (resend).
class UploadConnection {
public:
    virtual ~UploadConnection() = default;
    // Starts the request with the declared body length.
    virtual bool begin() = 0;
    // Writes bytes of the body; the count written, 0 on failure.
    virtual std::size_t write(const void* bytes, std::size_t count) = 0;
    // Completes the request: 0 when done, kForceRetry when the server asks for a
    // resend, another platform code otherwise.
    virtual std::uint32_t end() = 0;
    // The answer's status code after a completed request.
    virtual int status() const = 0;
    // The platform code of the last begin or write that failed (kTransferTimedOutCode when
    // the transfer stalled); 0 when unknown.
    virtual std::uint32_t lastError() const { return 0; }
    // After a 401 or 407 answer: asks the user for the credentials and keeps them for the
    // next send. False when the user declined (or no one can be asked).
    virtual bool askCredentials(CredentialAsker) { return false; }
};

class UploadClient {
public:
    virtual ~UploadClient() = default;
    // Null when the session, connection or request cannot be made.
    virtual std::unique_ptr<UploadConnection> open(const UploadRequest& request) = 0;
};

}  // namespace zu
