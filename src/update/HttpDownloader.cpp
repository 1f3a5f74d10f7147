#include "update/HttpDownloader.h"

#include <cctype>
#include <system_error>

#include "common/ComError.h"
#include "common/Digest.h"
#include "common/FileSystem.h"
#include "common/HttpClient.h"
#include "common/MonotonicClock.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "common/TransferGate.h"
#include "update/DialogWait.h"
#include "update/DownloadSession.h"
#include "update/KeptPart.h"
#include "update/PartRecordFile.h"
#include "update/Phases.h"
#include "update/ProgressSink.h"

namespace zu {
namespace {

// What If-Range may carry: a strong ETag, else the Last-Modified date; "" when neither,
// or when the value holds a control character (it would go back out as a header).
std::string validatorOf(const DownloadResponse& response) {
    std::string validator = response.header("ETag");
    if (validator.empty() || validator.rfind("W/", 0) == 0) validator = response.header("Last-Modified");
    return isRecordValue(validator) ? validator : std::string();
}

// The digits of `text` from `i` on, as a number (-1 when there are none); `i` moves past them.
std::int64_t digitsAt(const std::string& text, std::size_t& i) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < (std::int64_t{1} << 58); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// "Content-Range: bytes first-last/total": the first byte and the whole length (-1 for "*").
struct ContentRange {
    std::int64_t first = -1;
    std::int64_t total = -1;
};

std::optional<ContentRange> contentRangeOf(const std::string& text) {
    const std::string unit = "bytes ";
    if (text.rfind(unit, 0) != 0) return std::nullopt;
    std::size_t i = unit.size();
    const std::int64_t first = digitsAt(text, i);
    if (first < 0 || i >= text.size() || text[i++] != '-' || digitsAt(text, i) < 0) return std::nullopt;
    if (i >= text.size() || text[i++] != '/') return std::nullopt;
    if (i < text.size() && text[i] == '*') return ContentRange{first, -1};
    const std::int64_t total = digitsAt(text, i);
    if (total < 0) return std::nullopt;
    return ContentRange{first, total};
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

std::unique_ptr<InputFile> HttpDownloader::takeHeldFile() { return std::move(held_); }

std::string HttpDownloader::failureText(const ComError& error) const {
    if (error.code() == kTransferTimedOut) return strings_.load(sid::transferTimedOut);
    return error.what();
}

void HttpDownloader::report(bool always) { progress_->report(static_cast<int>(received_ / 1024), always); }

void HttpDownloader::flush() {
    settlePending();
    if (blockUsed_ == 0) return;
    file_->write(block_.get(), blockUsed_);
    // Every byte received is now in the part; the record says so for a later run.
    if (record_) {
        partHash_->update(block_.get(), blockUsed_);
        record_->written = received_;
        record_->sha256 = partHash_->hexSoFar();
        writePartRecord(files_, recordPath_, *record_);
    }
    blockUsed_ = 0;
}

void HttpDownloader::handOff() {
    if (!record_) {
        flush();
        return;
    }
    settlePending();
    Sha256* hash = partHash_.get();
    const char* bytes = block_.get();
    const std::size_t size = blockUsed_;
    std::future<std::string> digest;
    try {
        digest = std::async(std::launch::async, [hash, bytes, size] {
            hash->update(bytes, size);
            return hash->hexSoFar();
        });
    } catch (const std::system_error&) {
        flush();  // no worker to be had: the block is hashed here
        return;
    }
    // Built whole: clang cannot default-construct a nested aggregate with member
    // initializers inside its enclosing class.
    pending_ = PendingBlock{std::move(block_), size, received_, std::move(digest)};
    block_ = spare_ ? std::move(spare_) : std::make_unique<char[]>(kWriteBlock);
    blockUsed_ = 0;
}

void HttpDownloader::settlePending() {
    if (!pending_) return;
    PendingBlock block = std::move(*pending_);
    pending_.reset();
    const std::string digest = block.digest.get();
    file_->write(block.bytes.get(), block.size);
    if (record_) {
        record_->written = block.receivedAfter;
        record_->sha256 = digest;
        writePartRecord(files_, recordPath_, *record_);
    }
    spare_ = std::move(block.bytes);
}

void HttpDownloader::abandonPending() {
    if (!pending_) return;
    if (pending_->digest.valid()) pending_->digest.wait();  // the worker is done with the hash and the bytes
    spare_ = std::move(pending_->bytes);
    pending_.reset();
}

void HttpDownloader::startOver() {
    abandonPending();
    blockUsed_ = 0;
    file_.reset();
    file_ = files_.create(partPath_);
    partHash_ = digests_.sha256();
    received_ = 0;
    report(true);
}

bool HttpDownloader::Download(const std::string& localPath, const std::string& url, ProgressSink& sink,
                              const ExpectedFile& expected) {
    abandonPending();  // (none: every download settles its own)
    sink_ = &sink;
    DownloadSession session(sink);
    localPath_ = localPath;
    partPath_.clear();
    recordPath_.clear();
    file_.reset();
    validator_.clear();
    total_ = -1;
    record_.reset();
    partHash_.reset();
    refusal_.reset();
    held_.reset();
    received_ = 0;
    blockUsed_ = 0;
    block_ = std::make_unique<char[]>(kWriteBlock);
    progress_.emplace(sink, clock_);
    wait_ = std::make_unique<DialogWait>(sink, [this] { return static_cast<int>(received_ / 1024); });

    std::optional<Stop> stop;
    try {
        // Judged and requested in the form the platform sends (blanks escaped and the like).
        if (const auto address = webAddressOf(url)) {
            received_ = choosePart(address->text());
            if (received_ > 0) report(true);  // the bytes kept count as received
            stop = fetchWhole(*address, expected);
            if (!stop) stop = keep(localPath, expected);
        } else {
            diagnostics_.note(diag::http, [] { return std::string("GET (not an http or https address) -> refused"); });
            stop = failed(strings_.load(sid::downloadRefusedAddress));
        }
    } catch (const ComError& e) {
        stop = failed(failureText(e));
    }
    abandonPending();
    file_.reset();
    if (!stop) {
        session.ReportStatus("");
        return true;
    }
    held_.reset();
    if (!partPath_.empty()) {
        files_.remove(partPath_);  // the part first: a record left alone is still known for ours
        files_.remove(recordPath_);
    }
    switch (stop->outcome) {
        case Outcome::Cancelled: sink.CancelDialog(); return false;
        case Outcome::Refused:
            refusal_ = stop->text;
            files_.remove(localPath);  // the refused file itself, never installed
            break;
        case Outcome::Done:
        case Outcome::Failed: break;
    }
    session.ReportStatus(stop->text);
    return false;
}

std::optional<HttpDownloader::Stop> HttpDownloader::fetchWhole(const WebAddress& address, const ExpectedFile& expected) {
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0) clock_.sleepFor(kRetryBackoff * attempt);
        // Without a validator a kept prefix might belong to another version of the file.
        if (received_ > 0 && validator_.empty()) startOver();
        const bool resuming = received_ > 0;
        const std::string headers =
            resuming ? "Range: bytes=" + decimal(received_) + "-\r\nIf-Range: " + validator_ + "\r\n" : "";

        auto opened = openFollowingRedirects(address, headers);
        if (Stop* stop = std::get_if<Stop>(&opened)) return *stop;
        DownloadResponse& response = *std::get<Opened>(opened).response;
        const int status = response.status();
        const bool continues = resuming && continuesPart(response);
        // A range of another length or from another byte: what is kept belongs to no
        // version of the file the server knows, so the whole file is asked for.
        if (!continues && resuming && status == 206 && attempt + 1 < kMaxAttempts) {
            discardPart();
            continue;
        }
        if (!continues && (status < 200 || status > 299 || status == 206))
            return failed(fillNumbers(strings_.load(sid::downloadHttpStatus), {status}));
        if (!continues) beginPart(response, address.text());

        const std::int64_t declared = response.declaredLength();
        const std::int64_t total = declared < 0 ? -1 : received_ + declared;
        if (expected.bytes >= 0 && total >= 0 && total != expected.bytes) {
            diagnostics_.note(diag::verify, [&] {
                return "bytes of " + localPath_ + ": " + decimal(total) + " announced, catalogue " +
                       decimal(expected.bytes) + ": mismatch";
            });
            return Stop{Outcome::Refused,
                        fillNumbers(strings_.load(sid::downloadSizeMismatch), {total, expected.bytes})};
        }
        const std::int64_t before = received_;
        const Received body = receiveBody(response, expected);
        diagnostics_.note(diag::http, [&] {
            const std::string how = body.complete                                      ? std::string()
                                    : body.stop && body.stop->outcome == Outcome::Cancelled ? std::string(", cancelled")
                                    : body.stop ? ", refused: " + body.stop->text
                                                : ", cut off: " + body.cutText;
            return "GET " + address.text() + ": " + decimal(received_ - before) + " bytes received" + how;
        });
        if (body.stop) return body.stop;
        if (body.complete) return std::nullopt;
        flush();
        if (attempt + 1 >= kMaxAttempts) return failed(body.cutText);
    }
}

std::int64_t HttpDownloader::choosePart(const std::string& url) {
    for (int slot = 0; slot < kPartSlots; ++slot) {
        const PartPaths paths = partPaths(localPath_, slot);
        if (const auto kept = takeSlot(paths, url)) {
            partPath_ = paths.part;
            recordPath_ = paths.record;
            return *kept;
        }
    }
    diagnostics_.note(diag::http, [&] { return localPath_ + ": every name for its part is held by something else"; });
    throw ComError(hr::fromWin32(183), "no name is free for the download of " + localPath_);  // ERROR_ALREADY_EXISTS
}

std::optional<std::int64_t> HttpDownloader::takeSlot(const PartPaths& paths, const std::string& url) {
    const auto part = files_.findFirst(paths.part);
    const auto record = files_.findFirst(paths.record);
    if (!part && !record) return 0;
    const auto inTheWay = [&](const char* what) -> std::optional<std::int64_t> {
        diagnostics_.note(diag::http, [&] { return paths.part + ": " + what + ", left as it is: another name is used"; });
        return std::nullopt;
    };
    // Only a record that reads as ours makes the names ours to take up or to remove.
    if (!record || record->isFolder) return inTheWay(record ? "a folder under the record's name" : "a part without a record");
    const auto text = readPartRecord(files_, paths.record);
    if (!text || !parsePartRecord(*text)) return inTheWay("a record that is not one of ours");
    if (part && part->isFolder) return inTheWay("a folder under the part's name");

    const auto partSize = part ? std::optional<std::int64_t>(static_cast<std::int64_t>(part->size)) : std::nullopt;
    const KeptPart kept = judgeKeptPart(text, partSize, url, [&] { return digestOfPart(paths.part); });
    if (part) diagnostics_.note(diag::http, [&] { return paths.part + ": " + kept.why; });
    if (kept.resumable) {
        try {
            // Both must take writes: a read-only part or record is not taken up.
            writePartRecord(files_, paths.record, *kept.resumable);
            file_ = files_.append(paths.part);
            record_ = kept.resumable;
            validator_ = record_->validator;
            total_ = record_->total;
            return record_->written;
        } catch (const ComError&) {
        }
    }
    if ((part && !files_.remove(paths.part)) || !files_.remove(paths.record))
        return inTheWay("a part of ours that cannot be removed");
    return 0;
}

std::string HttpDownloader::digestOfPart(const std::string& path) {
    partHash_ = digests_.sha256();
    try {
        const auto part = files_.openRead(path);
        for (std::size_t n; (n = part->read(block_.get(), kWriteBlock)) > 0;) partHash_->update(block_.get(), n);
    } catch (const ComError&) {
        return {};  // unreadable: no digest agrees
    }
    return partHash_->hexSoFar();
}

bool HttpDownloader::continuesPart(const DownloadResponse& response) const {
    if (response.status() != 206) return false;
    const auto range = contentRangeOf(response.header("Content-Range"));
    // The rest of the same file: from the first byte not kept, of the same whole length
    // when both answers declared one.
    return range && range->first == received_ && (total_ < 0 || range->total < 0 || range->total == total_);
}

void HttpDownloader::beginPart(const DownloadResponse& response, const std::string& url) {
    if (received_ > 0) startOver();  // the server sent the whole file again
    validator_ = validatorOf(response);
    total_ = response.declaredLength();
    // Written before the part's first byte, so that the part is never on disk without a
    // record of ours; one without a validator says the part cannot be taken up.
    const PartRecord first{url, validator_, total_, 0, std::string(kNoBytesSha256)};
    writePartRecord(files_, recordPath_, first);
    record_.reset();
    if (!validator_.empty()) record_ = first;
    partHash_ = digests_.sha256();
    if (!file_) file_ = files_.create(partPath_);
}

void HttpDownloader::discardPart() {
    // The record stays until beginPart rewrites it: it no longer agrees with the part, so
    // nothing takes the part up, and it still names the part as ours.
    record_.reset();
    validator_.clear();
    total_ = -1;
    startOver();
}

std::variant<HttpDownloader::Opened, HttpDownloader::Stop> HttpDownloader::openFollowingRedirects(
    const WebAddress& first, const std::string& headers) {
    bool askedForCredentials = false;
    WebAddress address = first;
    std::optional<WebAddress> from;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (sink_->IsCancelRequested()) return Stop{Outcome::Cancelled, {}};
        if (!(from ? gate_.allowsHop(*from, address) : gate_.allows(address))) {
            diagnostics_.note(diag::http, [&] { return "GET " + address.text() + " -> refused by the allow-list"; });
            return failed(strings_.load(sid::downloadRefusedAddress));
        }
        std::unique_ptr<DownloadResponse> response;
        try {
            response = client_.open(address, headers, wait_.get());
        } catch (const ComError& e) {
            diagnostics_.note(diag::http, [&] { return "GET " + address.text() + " -> error " + hexCode(e.code()); });
            if (e.code() == hr::abort) return Stop{Outcome::Cancelled, {}};
            return failed(failureText(e));
        }
        diagnostics_.note(diag::http, [&] {
            const std::int64_t declared = response->declaredLength();
            return "GET " + address.text() + (received_ > 0 ? " from byte " + decimal(received_) : std::string()) +
                   " -> " + decimal(response->status()) +
                   (declared >= 0 ? ", " + decimal(declared) + " bytes declared" : std::string());
        });
        if (asksForCredentials(response->status()) && !askedForCredentials) {
            askedForCredentials = true;
            report(true);  // the bar shows where things stand while the question is up
            if (!response->resendWithCredentials()) return failed(strings_.load(sid::downloadCredentialsCancelled));
        }
        if (!isRedirectStatus(response->status())) return Opened{std::move(response), address};
        const std::string location = response->header("Location");
        const auto next = location.empty() ? std::nullopt : resolveReference(address, location);
        if (!next) {
            diagnostics_.note(diag::http, [&] { return "GET " + address.text() + ": redirected to no http or https address"; });
            return failed(strings_.load(sid::downloadRefusedAddress));
        }
        from = address;
        address = *next;
    }
    return failed(strings_.load(sid::downloadTooManyRedirects));
}

HttpDownloader::Received HttpDownloader::receiveBody(DownloadResponse& response, const ExpectedFile& expected) {
    const std::int64_t declared = response.declaredLength();
    std::int64_t got = 0;
    for (;;) {
        if (sink_->IsCancelRequested()) return {false, {}, Stop{Outcome::Cancelled, {}}};
        if (kWriteBlock - blockUsed_ < kReadSize) handOff();
        std::size_t n = 0;
        try {
            n = response.read(block_.get() + blockUsed_, kReadSize);
        } catch (const ComError& e) {
            if (e.code() == hr::abort) return {false, {}, Stop{Outcome::Cancelled, {}}};
            return {false, failureText(e), std::nullopt};
        }
        if (n == 0) break;
        blockUsed_ += n;
        got += static_cast<std::int64_t>(n);
        received_ += static_cast<std::int64_t>(n);
        // A body that passes the promised size is refused at once, whatever the headers said.
        if (expected.bytes >= 0 && received_ > expected.bytes)
            return {false, {}, Stop{Outcome::Refused,
                                    fillNumbers(strings_.load(sid::downloadSizeMismatch), {received_, expected.bytes})}};
        report(false);
    }
    if (declared >= 0 && got < declared)
        return {false, fillNumbers(strings_.load(sid::downloadShortBody), {got, declared}), std::nullopt};
    return {true, {}, std::nullopt};
}

std::optional<HttpDownloader::Stop> HttpDownloader::keep(const std::string& localPath, const ExpectedFile& expected) {
    record_.reset();  // whole: nothing is left for a later run to take up
    flush();
    report(true);
    file_->close();
    file_.reset();
    files_.rename(partPath_, localPath);
    files_.remove(recordPath_);  // after the part: a record left alone is still known for ours
    // From here until the installer is done with it, nobody may change or replace the file.
    held_ = files_.openRead(localPath);
    return verify(localPath, expected);
}

std::optional<HttpDownloader::Stop> HttpDownloader::verify(const std::string& localPath, const ExpectedFile& expected) {
    auto refusal = check(*held_, localPath, expected, digests_, strings_, diagnostics_, [this] { report(false); });
    if (!refusal) return std::nullopt;
    return Stop{Outcome::Refused, std::move(*refusal)};
}

std::optional<std::string> HttpDownloader::check(InputFile& held, const std::string& path, const ExpectedFile& expected,
                                                 DigestFactory& digests, const Strings& strings,
                                                 const Diagnostics& diagnostics, const std::function<void()>& progress) {
    if (expected.bytes >= 0) {
        const auto size = static_cast<std::int64_t>(held.size());
        const bool same = size == expected.bytes;
        diagnostics.note(diag::verify, [&] {
            return "bytes of " + path + ": " + decimal(size) + ", catalogue " + decimal(expected.bytes) +
                   (same ? ": match" : ": mismatch");
        });
        if (!same) return fillNumbers(strings.load(sid::downloadSizeMismatch), {size, expected.bytes});
    }
    if (expected.sha256.empty()) return std::nullopt;
    // The digest of the file as held: the bytes the installer will read.
    auto hash = digests.sha256();
    const auto block = std::make_unique<char[]>(kWriteBlock);
    for (std::size_t n; (n = held.read(block.get(), kWriteBlock)) > 0;) {
        hash->update(block.get(), n);
        if (progress) progress();
    }
    held.rewind();
    const std::string digest = hash->finishHex();
    const std::string promised = asciiLower(expected.sha256);
    diagnostics.note(diag::verify, [&] {
        return "sha256 of " + path + ": " +
               (digest == promised ? "match" : "mismatch, got " + digest + ", catalogue " + promised);
    });
    if (digest == promised) return std::nullopt;
    return strings.load(sid::downloadHashMismatch);
}

}  // namespace zu
