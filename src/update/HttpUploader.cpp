#include "update/HttpUploader.h"

#include <algorithm>

#include "common/ComError.h"
#include "common/DialogView.h"
#include "common/FileSystem.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TransferPacer.h"
#include "common/TransferPorts.h"
#include "common/UuidSource.h"
#include "update/DialogWait.h"
#include "update/PacedProgress.h"
#include "update/ProgressSink.h"

namespace zu {
namespace {

using Attempt = HttpUploader::Attempt;

// The support log's names for the ways an upload fails (as support has always read them).
constexpr const char* kFileNotOpened = "CreateFile Failed";
constexpr const char* kFileEmpty = "CreateFileMapping Failed";
constexpr const char* kBodyTooLong = "Body Too Long";
constexpr const char* kNoRequest = "HttpOpenRequest Failed";
constexpr const char* kNotStarted = "HttpSendRequestEx Failed";
constexpr const char* kNotWritten = "InternetWriteFile Failed";
constexpr const char* kNotEnded = "HttpEndRequest Failed";  // the end failed, or the answer refused the file
constexpr const char* kReadFailed = "ReadFile Failed";
constexpr const char* kCancelled = "Cancelled";
constexpr const char* kCredentialsDeclined = "Credentials Declined";

// What follows an attempt.
enum class Step {
    done,            // the file went
    cancel,          // the user chose to leave
    resend,          // the whole request again, without a word
    resendAfterBox,  // the box, then the whole request again
    askCredentials,  // the user is asked, then the whole request again
    fail,            // the file failed; no box
    failWithBox,     // the file failed; the box says so
};

struct Next {
    Step step;
    const char* diagnostic = "";
};

// The resend decision. A connection failure before any answer is tried once more, whole
// (`retried`: it was); a stalled transfer is not. A server that asks for the whole request
// again (12032) gets it, after the box, every time. An answer asking for credentials asks
// the user once (`askedCredentials`: it did). A redirect is not followed: the body would
// go to an address the page never named and the transfer gate never saw, so 3xx fails as
// any other refusal.
Next nextStep(const Attempt& attempt, bool retried, bool askedCredentials) {
    const bool retry = attempt.code != kTransferTimedOutCode && !retried;
    switch (attempt.kind) {
        case Attempt::Kind::answered:
            if (attempt.status >= 200 && attempt.status <= 299) return {Step::done};
            if (asksForCredentials(attempt.status) && !askedCredentials) return {Step::askCredentials};
            return {Step::failWithBox, kNotEnded};
        case Attempt::Kind::cancelled: return {Step::cancel, kCancelled};
        case Attempt::Kind::readFailed: return {Step::fail, kReadFailed};
        case Attempt::Kind::notStarted: return retry ? Next{Step::resend} : Next{Step::fail, kNotStarted};
        case Attempt::Kind::notWritten: return retry ? Next{Step::resend} : Next{Step::failWithBox, kNotWritten};
        case Attempt::Kind::notEnded:
            if (attempt.code == kForceRetry) return {Step::resendAfterBox, kNotEnded};
            return retry ? Next{Step::resend} : Next{Step::failWithBox, kNotEnded};
    }
    return {Step::fail, kNotEnded};
}

bool writeAll(UploadConnection& connection, const std::string& piece) {
    return connection.write(piece.data(), piece.size()) == piece.size();
}

}  // namespace

HttpUploader::HttpUploader(UploadClient& client, UuidSource& uuids, FileSystem& files, MessageBoxes& boxes,
                           const Strings& strings, MonotonicClock* clock)
    : client_(client),
      uuids_(uuids),
      files_(files),
      boxes_(boxes),
      strings_(strings),
      clock_(clock != nullptr ? *clock : steadyClock_) {}

HttpUploader::~HttpUploader() = default;

// A new boundary for the next request (also kept as the current one).
std::string HttpUploader::MakeBoundary() {
    boundary_ = uuids_.newUuid();
    return boundary_;
}

std::string HttpUploader::BuildFilePart(const std::string& fileName) const {
    return "--" + boundary_ + "\r\n" +
           "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n" +
           "Content-Type: application/octet-stream\r\n" +
           "\r\n";
}

std::string HttpUploader::BuildTrailer(const std::string& fieldValue) const {
    return "\r\n--" + boundary_ + "\r\n" +
           "Content-Disposition: form-data; name=\"TargetURL\"\r\n" +
           "\r\n" +
           fieldValue + "\r\n" +
           "--" + boundary_ + "--\r\n";
}

HttpUploader::Result HttpUploader::SendFile(const std::string& localFile, const WebAddress& target,
                                            ProgressSink& sink) {
    sink_ = &sink;
    const Result result = send(localFile, target);
    // The request, the file and the buffer go as the call ends, the request first.
    connection_.reset();
    wait_.reset();
    input_.reset();
    progress_.reset();
    block_ = {};
    return result;
}

HttpUploader::Result HttpUploader::send(const std::string& localFile, const WebAddress& target) {
    Result result;
    const auto failed = [&result](const char* diagnostic) {
        result.diagnostic = diagnostic;
        return result;
    };
    MakeBoundary();
    const std::string header = "Content-Type: multipart/form-data; boundary=" + boundary_ + "\r\n";
    filePart_ = BuildFilePart(localFile);
    trailer_ = BuildTrailer(kTargetFieldValue);

    if (sink_->IsCancelRequested()) {  // nothing is sent once the user chose to leave
        sink_->CancelDialog();
        return result;
    }
    try {
        input_ = files_.openRead(localFile);
    } catch (const ComError&) {
        return failed(kFileNotOpened);
    }
    fileSize_ = input_->size();
    if (fileSize_ == 0) return failed(kFileEmpty);  // refused, as it always was (it could not be mapped)
    const std::uint64_t bodyLength = filePart_.size() + trailer_.size() + fileSize_;
    if (bodyLength > kMaxBodyLength) return failed(kBodyTooLong);

    shownKb_ = 0;
    wait_ = std::make_unique<DialogWait>(*sink_, [this] { return shownKb_; });
    try {
        connection_ = client_.open(UploadRequest{target, header, bodyLength, wait_.get()});
    } catch (const ComError&) {
    }
    if (!connection_) return failed(kNoRequest);
    result.bodyLength = bodyLength;

    progress_ = std::make_unique<PacedProgress>(*sink_, clock_);
    block_.assign(kLargestBlock, 0);
    bool retried = false;
    bool askedCredentials = false;
    for (;;) {
        const Attempt attempt = sendOnce();
        if (attempt.kind == Attempt::Kind::answered) result.answerStatus = attempt.status;
        if (attempt.code == kTransferTimedOutCode) result.statusLine = strings_.load(sid::transferTimedOut);
        const Next next = nextStep(attempt, retried, askedCredentials);
        switch (next.step) {
            case Step::done:
                sink_->SetStatusText("");
                result.sent = true;
                return result;
            case Step::cancel:
                // The connection goes with the call: no trailer, no end, no further write.
                sink_->CancelDialog();
                return failed(next.diagnostic);
            case Step::resend:
                retried = true;
                continue;
            case Step::resendAfterBox:
                showSendFailedBox();
                continue;
            case Step::askCredentials:
                askedCredentials = true;
                progress_->flush();  // the bar shows where things stand while the question is up
                if (connection_->askCredentials(attempt.status == 407 ? CredentialAsker::proxy
                                                                      : CredentialAsker::server))
                    continue;
                result.statusLine = strings_.load(sid::uploadCredentialsDeclined);
                return failed(kCredentialsDeclined);
            case Step::fail: return failed(next.diagnostic);
            case Step::failWithBox:
                showSendFailedBox();
                return failed(next.diagnostic);
        }
    }
}

// One whole attempt of the request, the file from its first byte.
HttpUploader::Attempt HttpUploader::sendOnce() {
    using Kind = Attempt::Kind;
    if (sink_->IsCancelRequested()) return {Kind::cancelled};
    try {
        input_->rewind();
    } catch (const ComError&) {
        return {Kind::readFailed};
    }
    UploadConnection& connection = *connection_;
    if (!connection.begin()) return {Kind::notStarted, connection.lastError()};
    if (!writeAll(connection, filePart_)) return {Kind::notWritten, connection.lastError()};
    std::uint64_t sent = 0;
    TransferPacer pacer(kLargestBlock);
    for (;;) {
        if (sink_->IsCancelRequested()) return {Kind::cancelled};
        const std::chrono::milliseconds started = clock_.now();
        std::size_t n = 0;
        try {
            n = input_->read(block_.data(), pacer.next(kSmallestBlock));
        } catch (const ComError&) {
            return {Kind::readFailed};
        }
        // Never more than declared, whatever the file does meanwhile.
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, fileSize_ - sent));
        if (n == 0) break;
        if (connection.write(block_.data(), n) != n) return {Kind::notWritten, connection.lastError()};
        pacer.record(n, clock_.now() - started);
        sent += n;
        shownKb_ = static_cast<int>(std::min<std::uint64_t>(sent / 1024 + 1, 0x7FFFFFFF));
        progress_->report(shownKb_);
    }
    if (sent != fileSize_) return {Kind::readFailed};  // the file shrank meanwhile
    progress_->flush();
    if (sink_->IsCancelRequested()) return {Kind::cancelled};
    if (!writeAll(connection, trailer_)) return {Kind::notWritten, connection.lastError()};
    if (const std::uint32_t code = connection.end(); code != 0) return {Kind::notEnded, code};
    return {Kind::answered, 0, connection.status()};
}

void HttpUploader::showSendFailedBox() {
    progress_->flush();
    boxes_.show(strings_.load(sid::uploadSendFailed), strings_.load(sid::errorCaption), BoxStyle::Ok);
}

}  // namespace zu
