/*
 * Uploads a body with one libcurl POST while the caller supplies the body block by block.
 * CurlUploadClient::open builds a CurlUploadConnection, which parses the request's header lines
 * once. Each begin() then sets up a new CurlTransfer and drives it until curl first asks for body
 * bytes. write() lends the caller's buffer through pendingData_ and pendingSize_ and drives until
 * onRead has drained it. end() drives the transfer to its end and reads the status. Credentials
 * that askCredentials() stores between attempts are applied by the next begin().
 */
#include "platform/portable/CurlUploadClient.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/ComError.h"
#include "platform/portable/CurlTransfer.h"

namespace zu {
namespace {

// Owns the curl_slist of header lines and frees it on destruction. curl keeps the list's pointer
// while a transfer runs, so the list must outlive any transfer that uses it.
struct CurlHeaders {
    curl_slist* list = nullptr;
    ~CurlHeaders() { curl_slist_free_all(list); }
    void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

class CurlUploadConnection final : public UploadConnection {
public:
    CurlUploadConnection(const UploadRequest& request, std::chrono::milliseconds timeout, CredentialPrompt* prompt,
                         const std::string& proxy)
        : request_(request), timeout_(timeout), prompt_(prompt), proxy_(proxy), url_(request.address.text()) {
        // User info written in the address is the server's credentials.
        if (request.address.hasCredentials())
            serverCredentials_ =
                Credentials{percentDecoded(request.address.user), percentDecoded(request.address.password)};
        // The added header lines, one per CR LF; no "Expect: 100-continue" round trip.
        std::size_t from = 0;
        // Take "A: 1" CR LF "B: 2", 11 bytes. The first search ends at 4 and adds "A: 1". From 6
        // no CR LF is found, so end becomes 11 and "B: 2" is added. From is then 13, which ends
        // the loop. Two CR LF in a row give end == from and add nothing.
        while (from < request.headers.size()) {
            std::size_t end = request.headers.find("\r\n", from);
            if (end == std::string::npos) end = request.headers.size();
            if (end > from) headers_.add(request.headers.substr(from, end - from));
            from = end + 2;
        }
        // A header with no value makes curl leave out the one it would add itself.
        headers_.add("Expect:");
        headers_.add("Pragma: no-cache");
    }

    bool begin() override {
        // Every attempt gets a new transfer, so a retry after a 401 or 407 starts a new request.
        // bodyWritten_ goes back to zero because the whole body must be written again.
        transfer_ = std::make_unique<CurlTransfer>(timeout_, request_.wait);
        pendingData_ = nullptr;
        pendingSize_ = 0;
        wantsBody_ = false;
        bodyWritten_ = 0;
        CURL* easy = transfer_->easy();
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.bodyLength));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlUploadConnection::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlUploadConnection::onAnswer);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.list);
        // Every byte that leaves or arrives counts as progress, also while curl is still
        // sending what it took earlier: a slow server that keeps reading is never cut off.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlUploadConnection::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        movedUp_ = movedDown_ = 0;
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "FileUpload");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        // A POST is never sent on to another address: a 3xx answer fails the upload.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        if (!proxy_.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXY, proxy_.c_str());
            // An empty exemption list sends every host through the given proxy, whatever the
            // environment's no-proxy setting holds.
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        }
        // Credentials the user gave after a 401 or 407, sent with every later attempt.
        if (serverCredentials_) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_USERNAME, serverCredentials_->user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, serverCredentials_->password.c_str());
        }
        if (proxyCredentials_) {
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyCredentials_->user.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyCredentials_->password.c_str());
        }
        transfer_->start();
        try {
            // wantsBody_ turns true on curl's first call to onRead, once curl starts on the body.
            transfer_->driveUntil([this] { return wantsBody_; });
        } catch (const ComError& e) {
            lastError_ = codeOf(e);
            return false;
        }
        if (transfer_->failed()) {
            lastError_ = transferCode();
            return false;
        }
        return true;
    }

    std::uint32_t lastError() const override { return lastError_; }

    bool askCredentials(CredentialAsker asker) override {
        if (prompt_ == nullptr) return false;
        auto answer = prompt_->ask(asker, request_.address.host);
        if (!answer) return false;
        (asker == CredentialAsker::proxy ? proxyCredentials_ : serverCredentials_) = std::move(*answer);
        return true;
    }

    // Hands the caller's block to curl without copying it. Returns only once onRead has taken all
    // of it, the transfer has ended, or driveUntil has thrown.
    std::size_t write(const void* bytes, std::size_t count) override {
        if (!transfer_ || transfer_->done()) {
            lastError_ = transfer_ ? transferCode() : kConnectionAborted;
            return 0;
        }
        pendingData_ = static_cast<const char*>(bytes);
        pendingSize_ = count;
        // onRead may have paused curl when the previous block ran out; this lets curl read again.
        curl_easy_pause(transfer_->easy(), CURLPAUSE_CONT);
        try {
            transfer_->driveUntil([this] { return pendingSize_ == 0; });
        } catch (const ComError& e) {
            lastError_ = codeOf(e);
            return 0;
        }
        if (pendingSize_ != 0) lastError_ = transferCode();
        const std::size_t written = count - pendingSize_;
        bodyWritten_ += written;
        pendingData_ = nullptr;
        pendingSize_ = 0;
        // All or nothing: if curl takes 40 of 100 bytes, bodyWritten_ still grows by 40 but the
        // call returns 0.
        return written == count ? count : 0;
    }

    std::uint32_t end() override {
        if (!transfer_) return 12019;  // ERROR_INTERNET_INCORRECT_HANDLE_STATE
        // A body shorter than declared can never complete: abandon the request at once
        // instead of waiting for bytes that will not come.
        if (bodyWritten_ < request_.bodyLength) return kConnectionAborted;
        curl_easy_pause(transfer_->easy(), CURLPAUSE_CONT);
        try {
            // The predicate never holds, so driveUntil returns only once the transfer has ended,
            // or else throws.
            transfer_->driveUntil([] { return false; });
        } catch (const ComError& e) {
            return codeOf(e);
        }
        status_ = static_cast<int>(transfer_->responseCode());
        return transfer_->failed() ? transferCode() : 0u;
    }

    int status() const override { return status_; }

private:
    static constexpr std::uint32_t kConnectionAborted = 12030;  // ERROR_INTERNET_CONNECTION_ABORTED

    // Only the transfer time-out keeps its own code. Any other exception, such as hr::abort from a
    // declined wait, becomes a broken connection.
    static std::uint32_t codeOf(const ComError& e) {
        return e.code() == kTransferTimedOut ? kTransferTimedOutCode : kConnectionAborted;
    }
    // The WinINet-style code of a transfer that ended in failure.
    std::uint32_t transferCode() const {
        return transfer_->timedOut() ? kTransferTimedOutCode : kConnectionAborted;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
        auto* me = static_cast<CurlUploadConnection*>(self);
        me->wantsBody_ = true;
        // With nothing to give, curl pauses until write() or end() resumes it. driveUntil's wait
        // for pendingSize_ == 0 is then already met.
        if (me->pendingSize_ == 0) return CURL_READFUNC_PAUSE;
        // For a 65536-byte buffer and 100000 pending bytes, this call copies 65536 and leaves
        // 34464 for the next call.
        const std::size_t n = std::min(size * count, me->pendingSize_);
        std::memcpy(buffer, me->pendingData_, n);
        me->pendingData_ += n;
        me->pendingSize_ -= n;
        me->transfer_->noteActivity();
        return n;
    }

    // Compares the running totals of sent and received bytes with those of the last call; any
    // change counts as activity. Returning 0 lets the transfer go on.
    static int onProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* me = static_cast<CurlUploadConnection*>(self);
        if (up != me->movedUp_ || down != me->movedDown_) me->transfer_->noteActivity();
        me->movedUp_ = up;
        me->movedDown_ = down;
        return 0;
    }

    // Counts the answer's bytes as activity and reports all of them taken; a smaller return value
    // would make curl fail the transfer.
    static size_t onAnswer(char*, size_t size, size_t count, void* self) {
        static_cast<CurlUploadConnection*>(self)->transfer_->noteActivity();
        return size * count;  // the answer's body is not read
    }

    UploadRequest request_;
    std::chrono::milliseconds timeout_;
    CredentialPrompt* prompt_;
    std::string proxy_;
    std::optional<Credentials> serverCredentials_;
    std::optional<Credentials> proxyCredentials_;
    std::uint32_t lastError_ = 0;
    curl_off_t movedUp_ = 0;
    curl_off_t movedDown_ = 0;
    std::string url_;  // the address rebuilt from its parts, without user info
    // Declared before transfer_, so the transfer is destroyed first and never outlives the header
    // list it points to.
    CurlHeaders headers_;
    std::unique_ptr<CurlTransfer> transfer_;
    const char* pendingData_ = nullptr;
    std::size_t pendingSize_ = 0;
    bool wantsBody_ = false;
    std::uint64_t bodyWritten_ = 0;
    int status_ = 0;
};

}  // namespace

std::unique_ptr<UploadConnection> CurlUploadClient::open(const UploadRequest& request) {
    return std::make_unique<CurlUploadConnection>(request, timeout_, prompt_, proxy_);
}

}  // namespace zu
