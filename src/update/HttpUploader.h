#pragma once
// Sends one local file as a multipart/form-data HTTP/1.0 POST, read from the open file in
// blocks of 64 KiB to 1 MiB sized by how fast the connection takes them (memory stays flat
// whatever the file's size; cancel is looked at between blocks, about every 100 ms or
// every 64 KiB on a slow connection). Each attempt sends the whole request, the file from
// its first byte; what follows an attempt is decided in one place (nextStep in the .cpp):
// a connection lost before any answer is tried once more, a server asking for the whole
// request again (12032) gets it after the box that says so, every time, and an answer
// asking for credentials asks the user once.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/MonotonicClock.h"
#include "common/WebAddress.h"

namespace zu {

class FileSystem;
class InputFile;
class MessageBoxes;
class ProgressSink;
class Strings;
class UploadClient;
class UploadConnection;
class UuidSource;
class PacedProgress;
class TransferWait;

class HttpUploader {
public:
    static constexpr std::size_t kSmallestBlock = 64 * 1024;
    static constexpr std::size_t kLargestBlock = 1024 * 1024;
    // The declared body length travels in 32 bits: a longer body is refused, never cut.
    static constexpr std::uint64_t kMaxBodyLength = 0xFFFFFFFFull;
    static constexpr const char* kTargetFieldValue = "teste.txt";

    // How one SendFile ended.
    struct Result {
        bool sent = false;             // the server answered 2xx
        int answerStatus = 0;          // the last answer's status; 0 when none came
        std::uint64_t bodyLength = 0;  // the request body's length; 0 when no request was made
        std::string statusLine;        // the status line that explains a failure, when it has its own
        std::string diagnostic;        // what failed, for the support log
    };

    // Without `clock`, the standard library's steady clock.
    HttpUploader(UploadClient& client, UuidSource& uuids, FileSystem& files, MessageBoxes& boxes,
                 const Strings& strings, MonotonicClock* clock = nullptr);
    ~HttpUploader();

    std::string MakeBoundary();
    // The pieces before and after the file's bytes, for the current boundary.
    std::string BuildFilePart(const std::string& fileName) const;
    std::string BuildTrailer(const std::string& fieldValue) const;
    // The dialog's status line is cleared when the file went; a cancel confirmed meanwhile
    // ends the dialog. Boxes tell of a failed transfer and of each resend.
    Result SendFile(const std::string& localFile, const WebAddress& target, ProgressSink& sink);

    const std::string& boundary() const { return boundary_; }

    // How one attempt of the request ended.
    struct Attempt {
        enum class Kind {
            answered,    // an answer came (see status)
            cancelled,   // the user confirmed leaving: abandoned where it stood
            readFailed,  // the local file could not be read to its end
            notStarted,  // the request could not be started (no connection)
            notWritten,  // a write failed before any answer
            notEnded,    // completing the request failed with a platform code
        } kind;
        std::uint32_t code = 0;  // the platform's code, when one was given
        int status = 0;          // the answer's status
    };

private:
    Result send(const std::string& localFile, const WebAddress& target);
    Attempt sendOnce();
    void showSendFailedBox();

    std::string boundary_;
    UploadClient& client_;
    UuidSource& uuids_;
    FileSystem& files_;
    MessageBoxes& boxes_;
    const Strings& strings_;
    SteadyClock steadyClock_;
    MonotonicClock& clock_;

    // The upload under way.
    ProgressSink* sink_ = nullptr;
    std::unique_ptr<InputFile> input_;
    std::uint64_t fileSize_ = 0;
    std::string filePart_;
    std::string trailer_;
    std::unique_ptr<TransferWait> wait_;  // asked by the connection while it waits for the server
    std::unique_ptr<UploadConnection> connection_;
    std::unique_ptr<PacedProgress> progress_;
    std::vector<char> block_;
    int shownKb_ = 0;  // where the bar stands, also while a call waits for the server
};

}  // namespace zu
