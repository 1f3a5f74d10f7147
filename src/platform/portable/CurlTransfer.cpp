/*
 * Drives one libcurl easy handle through its own multi handle on the caller's thread. start adds
 * the easy handle, and driveUntil performs and polls until a condition holds or the transfer ends.
 * raiseFailure turns the recorded CURLcode into a ComError. The idle timeout and the optional
 * TransferWait are checked between polls.
 */
#include "platform/portable/CurlTransfer.h"

#include <utility>

#include "common/ComError.h"
#include "common/HttpClient.h"

namespace zu {
namespace {

// WinINet error numbers (ERROR_INTERNET_* / ERROR_HTTP_*).
constexpr std::pair<CURLcode, std::uint32_t> kCurlToWinInet[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, 12006},   // unrecognized scheme
    {CURLE_URL_MALFORMAT, 12005},          // invalid URL
    {CURLE_COULDNT_RESOLVE_PROXY, 12007},  // name not resolved
    {CURLE_COULDNT_RESOLVE_HOST, 12007},
    {CURLE_COULDNT_CONNECT, 12029},        // cannot connect
    {CURLE_OPERATION_TIMEDOUT, 12002},     // timeout
    {CURLE_GOT_NOTHING, 12152},            // invalid server response
    {CURLE_WEIRD_SERVER_REPLY, 12152},
    {CURLE_SEND_ERROR, 12031},             // connection reset
    {CURLE_RECV_ERROR, 12031},
    {CURLE_TOO_MANY_REDIRECTS, 12156},     // redirect failed
    {CURLE_SSL_CONNECT_ERROR, 12157},      // security channel error
    {CURLE_PEER_FAILED_VERIFICATION, 12045},  // invalid certificate authority
};

}  // namespace

HResult curlFailureCode(int curlCode) {
    if (curlCode == CURLE_OUT_OF_MEMORY) return hr::outOfMemory;
    for (const auto& [curl, winInet] : kCurlToWinInet)
        if (curl == curlCode) return hr::fromWin32(winInet);
    return hr::fromWin32(12004);  // internal error
}

CurlTransfer::CurlTransfer(std::chrono::milliseconds timeout, TransferWait* wait)
    : multi_(curl_multi_init()), easy_(curl_easy_init()), timeout_(timeout), wait_(wait) {
    if (!multi_ || !easy_) throw ComError(hr::outOfMemory, "curl init failed");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // The idle timeout also limits the connect phase.
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
}

CurlTransfer::~CurlTransfer() {
    // The easy handle is removed from the multi only if start added it, and this happens before
    // both are freed.
    if (started_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
}

void CurlTransfer::start() {
    curl_multi_add_handle(multi_, easy_);
    started_ = true;
    noteActivity();
    // This makes the first keepWaiting question come a full kWaitSlice after start.
    lastAsked_ = lastActivity_;
}

void CurlTransfer::driveUntil(const std::function<bool()>& ready) {
    while (!done_ && !ready()) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        // Drains every queued message. CURLMSG_DONE records the final code that raiseFailure
        // reports.
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done_ = true;
                result_ = msg->data.result;
            }
        }
        if (done_ || ready()) break;
        const auto now = std::chrono::steady_clock::now();
        // The clock runs from the last noteActivity, so a transfer that keeps receiving is never
        // stopped here, however long it runs.
        if (now - lastActivity_ > timeout_) throw ComError(kTransferTimedOut, "transfer timed out");
        if (wait_ != nullptr && now - lastAsked_ >= kWaitSlice) {
            lastAsked_ = now;
            if (!wait_->keepWaiting()) throw ComError(hr::abort, "transfer stopped by the user");
        }
        // Waits at most 20 ms for socket activity, so the timeout and the user are checked several
        // times a second.
        curl_multi_poll(multi_, nullptr, 0, 20, nullptr);
    }
}

void CurlTransfer::raiseFailure() const {
    // A libcurl timeout reports the same code as the idle timeout in driveUntil.
    if (result_ == CURLE_OPERATION_TIMEDOUT) throw ComError(kTransferTimedOut, curl_easy_strerror(result_));
    throw ComError(curlFailureCode(result_), curl_easy_strerror(result_));
}

long CurlTransfer::responseCode() const {
    long code = 0;
    // Stays 0 until a status line has been received.
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

}  // namespace zu
