#pragma once
// Downloads one file: a GET of its address (redirects followed here, each hop asked of the
// gate), written in large blocks to a name of ours beside the local path (PartNames),
// renamed into place once complete, then held open (others may read it, nobody may change,
// replace or delete it) and checked against what the catalogue promised through that hold,
// so that the file checked is the file the installer later reads. A body cut off midway is
// fetched again from where it stopped (Range, validated by If-Range) or, without a
// validator, from the start. From before the part's first byte a record beside it
// (PartRecord) says what it holds, with the digest of its bytes, so that when the run ends
// before the file is whole (the page closed, the process ended) the next run that
// downloads the same address asks only for the rest (KeptPart), and so that the sweep of
// a later run knows the part for ours (LeftoverParts). A download that ends within its
// run, failed, refused or cancelled, leaves neither. Nothing under those names that is not
// provably ours is touched: the download takes another name of ours instead.
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/Diagnostics.h"
#include "common/WebAddress.h"
#include "update/PartNames.h"
#include "update/PartRecord.h"

namespace zu {

class ComError;
class MonotonicClock;
class DigestFactory;
class DownloadClient;
class DownloadResponse;
class FileSystem;
class InputFile;
class OutputFile;
class ProgressSink;
class Sha256;
class Strings;
class TransferGate;
class TransferWait;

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

    // True when the file is in place and agrees with `expected`. The dialog's status line
    // tells why it is not; a cancel confirmed meanwhile ends the dialog.
    bool Download(const std::string& localPath, const std::string& url, ProgressSink& sink,
                  const ExpectedFile& expected = ExpectedFile());

    // After a successful Download: the hold on the file (released when dropped).
    std::unique_ptr<InputFile> takeHeldFile();
    // Why the last download was refused for what the catalogue promised (its size or its
    // digest), when it was; none for any other outcome.
    const std::optional<std::string>& refusal() const { return refusal_; }

    // The name a download is written under until it is complete, unless something not
    // ours holds it (see PartNames).
    static std::string partialPath(const std::string& localPath) { return partPaths(localPath, 0).part; }
    // The checks of `expected` on a whole file read through `held` (rewound afterwards):
    // none when it agrees, else why not. `block` is scratch space for the reads.
    static std::optional<std::string> check(InputFile& held, const std::string& path, const ExpectedFile& expected,
                                            DigestFactory& digests, const Strings& strings,
                                            const Diagnostics& diagnostics, const std::function<void()>& progress = {});

private:
    enum class Outcome { Done, Failed, Refused, Cancelled };
    // How a download ended when it did not end well: its outcome and the text shown.
    struct Stop {
        Outcome outcome;
        std::string text;
    };
    struct Opened {
        std::unique_ptr<DownloadResponse> response;
        WebAddress address;  // where the answer came from
    };
    // The body of one answer: complete, cut off (with why), or stopped.
    struct Received {
        bool complete = false;
        std::string cutText;
        std::optional<Stop> stop;
    };

    Stop failed(std::string text) const { return {Outcome::Failed, std::move(text)}; }
    std::string failureText(const ComError& error) const;
    std::variant<Opened, Stop> openFollowingRedirects(const WebAddress& first, const std::string& headers);
    Received receiveBody(DownloadResponse& response, const ExpectedFile& expected);
    std::optional<Stop> fetchWhole(const WebAddress& address, const ExpectedFile& expected);
    std::int64_t choosePart(const std::string& url);
    std::optional<std::int64_t> takeSlot(const PartPaths& paths, const std::string& url);
    std::string digestOfPart(const std::string& path);
    bool continuesPart(const DownloadResponse& response) const;
    void beginPart(const DownloadResponse& response, const std::string& url);
    void discardPart();
    std::optional<Stop> keep(const std::string& localPath, const ExpectedFile& expected);
    std::optional<Stop> verify(const std::string& localPath, const ExpectedFile& expected);
    void startOver();
    void handOff();
    void settlePending();
    void abandonPending();
    void flush();
    void report(bool always);

    DownloadClient& client_;
    FileSystem& files_;
    const Strings& strings_;
    const TransferGate& gate_;
    DigestFactory& digests_;
    MonotonicClock& clock_;
    Diagnostics diagnostics_;

    // The download under way.
    ProgressSink* sink_ = nullptr;
    std::string localPath_;
    std::string partPath_;
    std::string recordPath_;
    std::unique_ptr<OutputFile> file_;
    // What If-Range carries when the rest is asked for; the whole length when declared.
    std::string validator_;
    std::int64_t total_ = -1;
    // The record of the part being written; none when the part may not outlive the run
    // (its answer had no validator). `partHash_` follows the part's bytes for it.
    std::optional<PartRecord> record_;
    std::unique_ptr<Sha256> partHash_;
    std::unique_ptr<char[]> block_;
    std::size_t blockUsed_ = 0;
    // A full block whose digest a worker computes while the next block is read; it is
    // written to the part, with its record, once the digest is known (so that the part and
    // its record always agree). Only the digest leaves the thread: files stay on this one.
    struct PendingBlock {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::int64_t receivedAfter = 0;
        std::future<std::string> digest;
    };
    std::optional<PendingBlock> pending_;
    std::unique_ptr<char[]> spare_;
    std::int64_t received_ = 0;
    std::chrono::milliseconds lastReport_{0};
    std::unique_ptr<TransferWait> wait_;
    std::unique_ptr<InputFile> held_;
    std::optional<std::string> refusal_;
};

}  // namespace zu
