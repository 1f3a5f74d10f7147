#include "update/HttpDownloader.h"

#include <cctype>
#include <cstring>

#include "common/MonotonicClock.h"
#include "common/ComError.h"
#include "common/Digest.h"
#include "common/FileSystem.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "common/TransferGate.h"
#include "update/PhaseServices.h"
#include "update/RedirectTarget.h"
#include "trust/WebAddress.h"
#include "update/TransferPorts.h"

namespace zu {
namespace {

bool isRedirect(int status) {
    for (int code : {301, 302, 303, 307, 308})
        if (status == code) return true;
    return false;
}

bool asksForCredentials(int status) { return status == 401 || status == 407; }

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What If-Range may carry: a strong ETag, else the Last-Modified date; "" when neither.
std::string validatorOf(const DownloadResponse& response) {
    const std::string etag = response.header("ETag");
    if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
    return response.header("Last-Modified");
}

// The first byte a "Content-Range: bytes first-last/length" answer carries, or -1.
std::int64_t rangeStart(const std::string& contentRange) {
    const std::string unit = "bytes ";
    if (contentRange.rfind(unit, 0) != 0) return -1;
    std::int64_t first = 0;
    std::size_t i = unit.size();
    if (i >= contentRange.size() || !std::isdigit(static_cast<unsigned char>(contentRange[i]))) return -1;
    for (; i < contentRange.size() && std::isdigit(static_cast<unsigned char>(contentRange[i])); ++i)
        first = first * 10 + (contentRange[i] - '0');
    return i < contentRange.size() && contentRange[i] == '-' ? first : -1;
}

}  // namespace

HttpDownloader::HttpDownloader(DownloadClient& client, FileSystem& files, const Strings& strings,
                               const TransferGate& gate, DigestFactory& digests, MonotonicClock& clock,
                               Diagnostics diagnostics)
    : client_(client),
      files_(files),
      strings_(strings),
      gate_(gate),
      digests_(digests),
      clock_(clock),
      diagnostics_(diagnostics) {}

HttpDownloader::~HttpDownloader() = default;

bool HttpDownloader::OpenSession(ProgressSink& sink) {
    session_ = std::make_unique<DownloadSession>(sink);
    return session_ != nullptr;
}

std::string HttpDownloader::failureText(const ComError& error) const {
    if (error.code() == kTransferTimedOut) return strings_.load(sid::transferTimedOut);
    return error.what();
}

HttpDownloader::Outcome HttpDownloader::fail(const std::string& text) {
    session_->ReportStatus(text);
    file_.reset();
    files_.remove(partPath_);
    return Outcome::Failed;
}

HttpDownloader::Outcome HttpDownloader::refuse(const std::string& text) {
    refusal_ = text;
    return fail(text);
}

void HttpDownloader::report(bool always) {
    const auto now = clock_.now();
    if (!always && now - lastReport_ < kReportInterval) return;
    lastReport_ = now;
    session_->ReportProgress(static_cast<int>(received_ / 1024));
}

void HttpDownloader::flush() {
    if (blockUsed_ == 0) return;
    file_->write(block_.data(), blockUsed_);
    blockUsed_ = 0;
}

void HttpDownloader::restartFromZero() {
    blockUsed_ = 0;
    file_.reset();
    file_ = files_.create(partPath_);
    received_ = 0;
    if (hash_) hash_ = digests_.sha256();
    report(true);
}

std::optional<std::string> HttpDownloader::verify(const std::string& localPath, const ExpectedFile& expected) {
    if (expected.bytes >= 0) {
        const bool same = received_ == expected.bytes;
        diagnostics_.note(diag::verify, [&] {
            return "bytes of " + localPath + ": " + decimal(received_) + ", catalogue " + decimal(expected.bytes) +
                   (same ? ": match" : ": mismatch");
        });
        if (!same) return fillNumbers(strings_.load(sid::downloadSizeMismatch), {received_, expected.bytes});
    }
    if (!hash_) return std::nullopt;
    const std::string digest = hash_->finishHex();
    const std::string promised = lowerCase(expected.sha256);
    diagnostics_.note(diag::verify, [&] {
        return "sha256 of " + localPath + ": " +
               (digest == promised ? "match" : "mismatch, got " + digest + ", catalogue " + promised);
    });
    if (digest == promised) return std::nullopt;
    return strings_.load(sid::downloadHashMismatch);
}

std::unique_ptr<DownloadResponse> HttpDownloader::openFollowingRedirects(const std::string& url,
                                                                         const std::string& headers,
                                                                         ProgressSink& sink, Outcome& outcome) {
    bool askedForCredentials = false;
    std::string address = url;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        // Judged and requested in the form the platform sends (blanks escaped and the like).
        address = canonicalWebUrl(address);
        if (sink.IsCancelRequested()) {
            outcome = Outcome::Cancelled;
            return nullptr;
        }
        if (address.empty() || !gate_.allows(address)) {
            diagnostics_.note(diag::http, [&] { return "GET " + address + " -> refused by the allow-list"; });
            outcome = fail(strings_.load(sid::downloadRefusedAddress));
            return nullptr;
        }
        std::unique_ptr<DownloadResponse> response;
        try {
            response = client_.open(address, headers);
        } catch (const ComError& e) {
            diagnostics_.note(diag::http, [&] { return "GET " + address + " -> error " + hexCode(e.code()); });
            outcome = fail(failureText(e));
            return nullptr;
        }
        if (!response) return nullptr;  // a scheme without a body: nothing to read
        diagnostics_.note(diag::http, [&] {
            const std::int64_t declared = response->declaredLength();
            return "GET " + address + (received_ > 0 ? " from byte " + decimal(received_) : std::string()) + " -> " +
                   decimal(response->status()) +
                   (declared >= 0 ? ", " + decimal(declared) + " bytes declared" : std::string());
        });
        if (asksForCredentials(response->status()) && !askedForCredentials) {
            askedForCredentials = true;
            report(true);  // the bar shows where things stand while the question is up
            bool resent = false;
            try {
                resent = response->resendWithCredentials();
            } catch (const ComError& e) {
                outcome = fail(failureText(e));
                return nullptr;
            }
            if (!resent) {
                outcome = fail(strings_.load(sid::downloadCredentialsCancelled));
                return nullptr;
            }
        }
        if (!isRedirect(response->status())) return response;
        address = redirectTarget(address, response->header("Location"));
    }
    outcome = fail(strings_.load(sid::downloadTooManyRedirects));
    return nullptr;
}

HttpDownloader::BodyEnd HttpDownloader::receiveBody(DownloadResponse& response, ProgressSink& sink, Outcome& outcome,
                                                    std::string& cutText) {
    const std::int64_t declared = response.declaredLength();
    std::int64_t got = 0;
    for (;;) {
        if (sink.IsCancelRequested()) {
            outcome = Outcome::Cancelled;
            return BodyEnd::CutOff;
        }
        if (block_.size() - blockUsed_ < kReadSize) flush();
        std::size_t n = 0;
        try {
            n = response.read(block_.data() + blockUsed_, kReadSize);
        } catch (const ComError& e) {
            cutText = failureText(e);
            return BodyEnd::CutOff;
        }
        if (n == 0) break;
        if (hash_) hash_->update(block_.data() + blockUsed_, n);
        blockUsed_ += n;
        got += static_cast<std::int64_t>(n);
        received_ += static_cast<std::int64_t>(n);
        report(false);
    }
    if (declared >= 0 && got < declared) {
        cutText = fillNumbers(strings_.load(sid::downloadShortBody), {got, declared});
        return BodyEnd::CutOff;
    }
    return BodyEnd::Complete;
}

bool HttpDownloader::Download(const std::string& localPath, const std::string& url, ProgressSink& sink,
                              const ExpectedFile& expected) {
    if (!session_ && !OpenSession(sink)) return false;
    partPath_ = partialPath(localPath);
    refusal_.reset();
    received_ = 0;
    blockUsed_ = 0;
    block_.resize(kWriteBlock);
    hash_ = expected.sha256.empty() ? nullptr : digests_.sha256();
    lastReport_ = clock_.now();

    Outcome outcome = Outcome::Done;
    try {
        std::string validator;
        for (int attempt = 0;; ++attempt) {
            if (attempt > 0) clock_.sleepFor(kRetryBackoff * attempt);
            // Without a validator a kept prefix might belong to another version of the file.
            if (received_ > 0 && validator.empty()) restartFromZero();
            const bool resuming = received_ > 0;
            const std::string headers =
                resuming ? "Range: bytes=" + decimal(received_) + "-\r\nIf-Range: " + validator + "\r\n" : "";

            auto response = openFollowingRedirects(url, headers, sink, outcome);
            if (outcome != Outcome::Done) break;
            const int status = response ? response->status() : 200;
            const bool continues = status == 206 && resuming && rangeStart(response->header("Content-Range")) == received_;
            if (!continues && (status < 200 || status > 299 || status == 206)) {
                outcome = fail(fillNumbers(strings_.load(sid::downloadHttpStatus), {status}));
                break;
            }
            if (!file_) file_ = files_.create(partPath_);
            if (!continues && received_ > 0) restartFromZero();  // the server sent the whole file again
            if (!response) break;
            if (!continues) validator = validatorOf(*response);

            const std::int64_t declared = response->declaredLength();
            const std::int64_t total = declared < 0 ? -1 : received_ + declared;
            if (expected.bytes >= 0 && total >= 0 && total != expected.bytes) {
                diagnostics_.note(diag::verify, [&] {
                    return "bytes of " + localPath + ": " + decimal(total) + " announced, catalogue " +
                           decimal(expected.bytes) + ": mismatch";
                });
                outcome = refuse(fillNumbers(strings_.load(sid::downloadSizeMismatch), {total, expected.bytes}));
                break;
            }
            std::string cutText;
            const std::int64_t before = received_;
            const BodyEnd end = receiveBody(*response, sink, outcome, cutText);
            diagnostics_.note(diag::http, [&] {
                const std::string how = end == BodyEnd::Complete       ? std::string()
                                        : outcome == Outcome::Cancelled ? std::string(", cancelled")
                                                                        : ", cut off: " + cutText;
                return "GET " + url + ": " + decimal(received_ - before) + " bytes received" + how;
            });
            if (end == BodyEnd::Complete) break;
            if (outcome != Outcome::Done) break;
            flush();
            if (attempt + 1 >= kMaxAttempts) {
                outcome = fail(cutText);
                break;
            }
        }
        if (outcome == Outcome::Done) {
            flush();
            report(true);
            if (const auto mismatch = verify(localPath, expected)) outcome = refuse(*mismatch);
        }
        if (outcome == Outcome::Done) {
            file_->close();
            file_.reset();
            files_.rename(partPath_, localPath);
        }
    } catch (const ComError& e) {
        outcome = fail(failureText(e));
    }
    if (outcome == Outcome::Cancelled) {
        file_.reset();
        files_.remove(partPath_);
        sink.CancelDialog();
        return false;
    }
    if (outcome == Outcome::Failed) return false;
    session_->ReportStatus("");
    return true;
}

}  // namespace zu
