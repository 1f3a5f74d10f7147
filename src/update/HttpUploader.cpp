#include "update/HttpUploader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/ComError.h"
#include "common/FileSystem.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TransferPacer.h"
#include "common/DialogView.h"
#include "update/DialogWait.h"
#include "update/ProgressSink.h"
#include "common/TransferPorts.h"
#include "common/UuidSource.h"

namespace zu {
namespace {

bool writeAll(UploadConnection& connection, const std::string& piece) {
    return connection.write(piece.data(), piece.size()) == piece.size();
}

// Progress for the dialog: every position is kept, but shown (and the dialog's messages
// pumped) at most once per interval, and always when flushed.
class PacedProgress {
public:
    PacedProgress(ProgressSink& sink, MonotonicClock& clock) : sink_(sink), clock_(clock), last_(clock.now()) {}
    void report(int position) {
        pending_ = position;
        if (clock_.now() - last_ >= HttpUploader::kReportInterval) flush();
    }
    void flush() {
        if (pending_ < 0) return;
        sink_.SetPosition(pending_, true);
        pending_ = -1;
        last_ = clock_.now();
    }

private:
    ProgressSink& sink_;
    MonotonicClock& clock_;
    std::chrono::milliseconds last_;
    int pending_ = -1;
};

enum class Attempt {
    sent,           // a 2xx answer
    cancelled,      // the user confirmed leaving: abandoned where it stood
    readFailed,     // the local file could not be read to its end
    notStarted,     // the request could not be started (no connection)
    transferFailed, // a write or the end failed before any answer
    endCode,        // the end reported a platform code (see the attempt's code)
    credentials,    // 401 or 407
    refused,        // any other answer (3xx included: see below)
};

struct AttemptResult {
    Attempt kind;
    std::uint32_t code = 0;
    int status = 0;
};

bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

}  // namespace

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

bool HttpUploader::SendFile(const std::string& localFile, const WebAddress& target, ProgressSink& sink,
                            std::string& errorText) {
    failureStatus_.clear();
    answerStatus_ = 0;
    bodyLength_ = 0;
    boundary_ = MakeBoundary();
    const std::string header = "Content-Type: multipart/form-data; boundary=" + boundary_ + "\r\n";
    const std::string filePart = BuildFilePart(localFile);
    const std::string trailer = BuildTrailer(kTargetFieldValue);

    if (sink.IsCancelRequested()) {  // nothing is sent once the user chose to leave
        sink.CancelDialog();
        return false;
    }
    std::unique_ptr<InputFile> input;
    try {
        input = files_.openRead(localFile);
    } catch (const ComError&) {
        errorText = "CreateFile Failed";
        return false;
    }
    const std::uint64_t fileSize = input->size();
    // An empty file is refused, as it always was (it could not be mapped).
    if (fileSize == 0) {
        errorText = "CreateFileMapping Failed";
        return false;
    }
    const std::uint64_t bodyLength = filePart.size() + trailer.size() + fileSize;
    if (bodyLength > kMaxBodyLength) {
        errorText = "Body Too Long";
        return false;
    }

    int shownKb = 0;  // where the bar stands while a call waits for the server
    DialogWait wait(sink, [&shownKb] { return shownKb; });
    UploadRequest request{target, header, bodyLength, &wait};
    std::unique_ptr<UploadConnection> connection;
    try {
        connection = client_.open(request);
    } catch (const ComError&) {
    }
    if (!connection) {
        errorText = "HttpOpenRequest Failed";
        return false;
    }

    bodyLength_ = bodyLength;
    PacedProgress progress(sink, clock_);
    std::vector<char> block(kLargestBlock);
    // One whole attempt of the request, the file from its first byte.
    auto sendOnce = [&]() -> AttemptResult {
        if (sink.IsCancelRequested()) return {Attempt::cancelled};
        try {
            input->rewind();
        } catch (const ComError&) {
            return {Attempt::readFailed};
        }
        if (!connection->begin()) return {Attempt::notStarted, connection->lastError()};
        if (!writeAll(*connection, filePart)) return {Attempt::transferFailed, connection->lastError()};
        std::uint64_t sent = 0;
        TransferPacer pacer(kLargestBlock);
        for (;;) {
            if (sink.IsCancelRequested()) return {Attempt::cancelled};
            const std::chrono::milliseconds started = clock_.now();
            std::size_t n = 0;
            try {
                n = input->read(block.data(), pacer.next(kSmallestBlock));
            } catch (const ComError&) {
                return {Attempt::readFailed};
            }
            // Never more than declared, whatever the file does meanwhile.
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, fileSize - sent));
            if (n == 0) break;
            if (connection->write(block.data(), n) != n) return {Attempt::transferFailed, connection->lastError()};
            pacer.record(n, clock_.now() - started);
            sent += n;
            shownKb = static_cast<int>(std::min<std::uint64_t>(sent / 1024 + 1, 0x7FFFFFFF));
            progress.report(shownKb);
        }
        if (sent != fileSize) return {Attempt::readFailed};  // the file shrank meanwhile
        progress.flush();
        if (sink.IsCancelRequested()) return {Attempt::cancelled};
        if (!writeAll(*connection, trailer)) return {Attempt::transferFailed, connection->lastError()};
        const std::uint32_t endCode = connection->end();
        if (endCode != 0) return {Attempt::endCode, endCode};
        const int status = connection->status();
        answerStatus_ = status;
        if (isSuccessStatus(status)) return {Attempt::sent, 0, status};
        if (status == 401 || status == 407) return {Attempt::credentials, 0, status};
        // A redirect is not followed: the body would go to an address the page never
        // named and the transfer gate never saw. 3xx is a failed upload like any other.
        return {Attempt::refused, 0, status};
    };

    auto failWithBox = [&](const char* diagnostic) {
        errorText = diagnostic;
        progress.flush();
        boxes_.show(strings_.load(sid::uploadSendFailed), strings_.load(sid::errorCaption), BoxStyle::Ok);
        return false;
    };
    auto noteTimeOut = [&](std::uint32_t code) {
        if (code == kTransferTimedOutCode) failureStatus_ = strings_.load(sid::transferTimedOut);
        return code == kTransferTimedOutCode;
    };

    bool retriedConnection = false;  // a connection failure before any answer: once more, whole
    bool askedCredentials = false;   // the user is asked once per file
    for (;;) {
        const AttemptResult result = sendOnce();
        switch (result.kind) {
            case Attempt::sent:
                sink.SetStatusText("");
                return true;
            case Attempt::cancelled:
                // The connection goes with this object: no trailer, no end, no further write.
                sink.CancelDialog();
                errorText = "Cancelled";
                return false;
            case Attempt::readFailed:
                errorText = "ReadFile Failed";
                return false;
            case Attempt::notStarted:
                if (!noteTimeOut(result.code) && !retriedConnection) {
                    retriedConnection = true;
                    continue;
                }
                errorText = "HttpSendRequestEx Failed";
                return false;
            case Attempt::transferFailed:
                if (!noteTimeOut(result.code) && !retriedConnection) {
                    retriedConnection = true;
                    continue;
                }
                return failWithBox("InternetWriteFile Failed");
            case Attempt::endCode:
                if (result.code == kForceRetry) {  // the server asks for the whole request again
                    failWithBox("HttpEndRequest Failed");
                    continue;
                }
                if (!noteTimeOut(result.code) && !retriedConnection) {
                    retriedConnection = true;
                    continue;
                }
                return failWithBox("HttpEndRequest Failed");
            case Attempt::credentials: {
                if (askedCredentials) return failWithBox("HttpEndRequest Failed");
                askedCredentials = true;
                progress.flush();
                const CredentialAsker asker = result.status == 407 ? CredentialAsker::proxy : CredentialAsker::server;
                if (connection->askCredentials(asker)) continue;
                failureStatus_ = strings_.load(sid::uploadCredentialsDeclined);
                errorText = "Credentials Declined";
                return false;
            }
            case Attempt::refused:
                return failWithBox("HttpEndRequest Failed");
        }
    }
}

}  // namespace zu
