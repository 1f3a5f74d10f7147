/*
 * Implements DownloadClient over CurlTransfer. Constructing a CurlDownloadResponse sends the
 * request and blocks until the final response head arrives. read then pulls the body from a buffer
 * that onBody fills, pausing the transfer at about 1 MiB. onHeader collects header lines into a
 * map keyed by lower-case name. resendWithCredentials asks options_.prompt and, when it is
 * answered, repeats the whole request on a fresh transfer.
 */
#include "platform/portable/CurlDownloadClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "common/Text.h"
#include "platform/portable/CurlTransfer.h"

namespace zu {
namespace {

constexpr long kReceiveBuffer = 256 * 1024;
// Above this much unread body the transfer is paused until the reader catches up.
constexpr std::size_t kPendingLimit = 1024 * 1024;

class HeaderList {
public:
    explicit HeaderList(const std::string& lines) {
        std::size_t at = 0;
        while (at < lines.size()) {
            const std::size_t end = lines.find("\r\n", at);
            const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!line.empty()) list_ = curl_slist_append(list_, line.c_str());
            if (end == std::string::npos) break;
            at = end + 2;
        }
    }
    ~HeaderList() { curl_slist_free_all(list_); }
    // Copying is deleted because the destructor frees the list, and a copy would free it twice.
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

class CurlDownloadResponse final : public DownloadResponse {
public:
    CurlDownloadResponse(const WebAddress& address, const std::string& headers, const CurlDownloadOptions& options,
                         TransferWait* wait)
        : url_(address.text()),
          user_(percentDecoded(address.user)),
          password_(percentDecoded(address.password)),
          requestHeaders_(headers),
          options_(options),
          wait_(wait) {
        // The request goes out during construction, so open returns only once the head has
        // arrived, or it throws.
        send(std::nullopt);
    }

    int status() const override { return status_; }
    std::int64_t declaredLength() const override { return declaredLength_; }
    std::string header(const std::string& name) const override {
        // Names are stored lower-cased, so lookups ignore case. A header sent twice keeps only its
        // last value.
        const auto it = headers_.find(asciiLower(name));
        return it == headers_.end() ? std::string() : it->second;
    }

    bool resendWithCredentials() override {
        // Only 407 counts as the proxy asking; any other status is answered as a server request.
        const bool proxy = status_ == 407;
        if (!options_.prompt) return false;
        const auto credentials = options_.prompt(proxy);
        if (!credentials) return false;
        // The whole request is sent again on a new transfer, which discards this response's head
        // and any buffered body.
        send(Login{proxy, *credentials});
        return true;
    }

    std::size_t read(char* buffer, std::size_t max) override {
        // Blocks until unread bytes exist or the transfer has finished.
        transfer_->driveUntil([this] { return offset_ < pending_.size(); });
        if (offset_ < pending_.size()) {
            const std::size_t n = std::min(max, pending_.size() - offset_);
            std::memcpy(buffer, pending_.data() + offset_, n);
            offset_ += n;
            // A fully read buffer is reset to empty so it does not grow over the whole download.
            if (offset_ == pending_.size()) {
                pending_.clear();
                offset_ = 0;
            }
            // Resumes once unread data falls below 512 KiB. The bytes already read are erased
            // first, and noteActivity keeps the paused time from counting toward the idle timeout.
            if (paused_ && pending_.size() - offset_ < kPendingLimit / 2) {
                pending_.erase(0, offset_);
                offset_ = 0;
                paused_ = false;
                transfer_->noteActivity();
                curl_easy_pause(transfer_->easy(), CURLPAUSE_CONT);
            }
            return n;
        }
        // End of data. A failed transfer throws only now, after every byte that did arrive has
        // been read; otherwise 0 marks the end.
        if (transfer_->failed()) transfer_->raiseFailure();
        return 0;
    }

private:
    struct Login {
        bool proxy = false;
        Credentials credentials;
    };

    void send(const std::optional<Login>& login) {
        // The old transfer is destroyed first, because its callbacks point at this object and at
        // the state cleared below.
        transfer_.reset();
        pending_.clear();
        offset_ = 0;
        paused_ = false;
        headers_.clear();
        headersDone_ = false;
        transfer_ = std::make_unique<CurlTransfer>(options_.idleTimeout, wait_);
        CURL* easy = transfer_->easy();
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // User info from the address is sent as server credentials; a server Login set further
        // down replaces it.
        if (!user_.empty() || !password_.empty()) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, user_.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.agent.c_str());
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders_.get());
        if (!options_.proxy.empty()) {
            // A proxy named by the caller is used for every address, whatever no_proxy says.
            curl_easy_setopt(easy, CURLOPT_PROXY, options_.proxy.c_str());
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        }
        if (login) {
            curl_easy_setopt(easy, login->proxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME,
                             login->credentials.user.c_str());
            curl_easy_setopt(easy, login->proxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD,
                             login->credentials.password.c_str());
            login_ = login;
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlDownloadResponse::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlDownloadResponse::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        transfer_->start();
        transfer_->driveUntil([this] { return headersDone_; });
        // A failure after the head belongs to the body: reads report it once the bytes
        // that did arrive have been handed out.
        if (transfer_->failed() && !headersDone_) transfer_->raiseFailure();
        status_ = static_cast<int>(transfer_->responseCode());
        curl_off_t length = -1;
        // libcurl gives -1 when the length is unknown, and declaredLength passes that on.
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        declaredLength_ = length;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* me = static_cast<CurlDownloadResponse*>(self);
        // Pausing instead of appending caps the unread data at 1 MiB plus at most one block.
        if (me->pending_.size() - me->offset_ >= kPendingLimit) {
            me->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the block and hands it over again
        }
        me->pending_.append(data, size * count);
        me->transfer_->noteActivity();
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* me = static_cast<CurlDownloadResponse*>(self);
        const std::string line(data, size * count);
        me->transfer_->noteActivity();
        if (line.rfind("HTTP/", 0) == 0) me->headers_.clear();  // a new answer (after 1xx)
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            // Surrounding blanks and the line ending are trimmed, so "Content-Length:  42\r\n" is
            // stored as content-length = 42.
            const auto first = line.find_first_not_of(" \t", colon + 1);
            const auto last = line.find_last_not_of(" \t\r\n");
            me->headers_[asciiLower(line.substr(0, colon))] =
                first == std::string::npos || last < first ? std::string() : line.substr(first, last - first + 1);
        }
        // The blank line after a final (non-1xx) status ends the head.
        if ((line == "\r\n" || line == "\n") && me->transfer_->responseCode() >= 200) me->headersDone_ = true;
        return size * count;
    }

    std::string url_;  // the address rebuilt from its parts, without user info
    std::string user_;
    std::string password_;
    HeaderList requestHeaders_;
    // Refers to the client's options, so a response must not outlive the CurlDownloadClient that
    // opened it.
    const CurlDownloadOptions& options_;
    TransferWait* wait_;
    std::optional<Login> login_;
    std::unique_ptr<CurlTransfer> transfer_;
    std::map<std::string, std::string> headers_;
    // Body bytes received but not yet read; offset_ marks how much of them read has already handed
    // out.
    std::string pending_;
    std::size_t offset_ = 0;
    bool paused_ = false;
    bool headersDone_ = false;
    int status_ = 0;
    std::int64_t declaredLength_ = -1;
};

}  // namespace

std::unique_ptr<DownloadResponse> CurlDownloadClient::open(const WebAddress& address, const std::string& headers,
                                                           TransferWait* wait) {
    return std::make_unique<CurlDownloadResponse>(address, headers, options_, wait);
}

}  // namespace zu
