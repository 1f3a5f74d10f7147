#pragma once
// Downloads one file: a GET of its URL (redirects followed here, each hop asked of the
// gate), written in large blocks to a temporary name beside the local path, checked
// against what the catalogue promised and renamed into place once complete. A body cut
// off midway is fetched again from where it stopped (Range, validated by If-Range) or,
// without a validator, from the start.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Diagnostics.h"
#include "update/DownloadSession.h"

namespace zu {

class MonotonicClock;
class ComError;
class DigestFactory;
class DownloadClient;
class DownloadResponse;
class FileSystem;
class OutputFile;
class Sha256;
class Strings;
class TransferGate;

// What the catalogue promised about a file; empty / -1 when it did not say.
struct ExpectedFile {
    std::string sha256;  // lower-case hex
    std::int64_t bytes = -1;
};

class HttpDownloader {
public:
    static constexpr std::size_t kReadSize = 64 * 1024;
    static constexpr std::size_t kWriteBlock = 1024 * 1024;
    // The dialog is updated (and its messages pumped) at most this often while bytes flow.
    static constexpr std::chrono::milliseconds kReportInterval{50};
    static constexpr int kMaxRedirects = 5;
    // The first request and up to three more after a body was cut off.
    static constexpr int kMaxAttempts = 4;
    static constexpr std::chrono::milliseconds kRetryBackoff{250};

    HttpDownloader(DownloadClient& client, FileSystem& files, const Strings& strings, const TransferGate& gate,
                   DigestFactory& digests, MonotonicClock& clock, Diagnostics diagnostics = {});
    ~HttpDownloader();

    bool OpenSession(ProgressSink& sink);
    bool Download(const std::string& localPath, const std::string& url, ProgressSink& sink,
                  const ExpectedFile& expected = ExpectedFile());

    // Why the last download was refused for what the catalogue promised (its size or its
    // digest), when it was; none for any other outcome.
    const std::optional<std::string>& refusal() const { return refusal_; }

    // The name a download is written under until it is complete.
    static std::string partialPath(const std::string& localPath) { return localPath + ".part"; }

private:
    enum class Outcome { Done, Failed, Cancelled };
    enum class BodyEnd { Complete, CutOff };

    std::string failureText(const ComError& error) const;
    std::unique_ptr<DownloadResponse> openFollowingRedirects(const std::string& url, const std::string& headers,
                                                             ProgressSink& sink, Outcome& outcome);
    BodyEnd receiveBody(DownloadResponse& response, ProgressSink& sink, Outcome& outcome, std::string& cutText);
    void restartFromZero();
    void flush();
    void report(bool always);
    Outcome fail(const std::string& text);
    Outcome refuse(const std::string& text);
    // The size and digest promised by the catalogue against what came; the failure's text
    // when they differ, none when they agree (never an empty text: a missing resource
    // string must not pass for agreement).
    std::optional<std::string> verify(const std::string& localPath, const ExpectedFile& expected);

    DownloadClient& client_;
    FileSystem& files_;
    const Strings& strings_;
    const TransferGate& gate_;
    DigestFactory& digests_;
    MonotonicClock& clock_;
    Diagnostics diagnostics_;
    std::unique_ptr<DownloadSession> session_;

    // The file being received.
    std::string partPath_;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<Sha256> hash_;
    std::vector<char> block_;
    std::size_t blockUsed_ = 0;
    std::int64_t received_ = 0;
    std::chrono::milliseconds lastReport_{0};
    std::optional<std::string> refusal_;
};

}  // namespace zu
