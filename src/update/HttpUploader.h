#pragma once
// Sends one local file as a multipart/form-data HTTP/1.0 POST, read from the open file in
// blocks of 64 KiB to 1 MiB sized by how fast the connection takes them (memory stays flat
// whatever the file's size; cancel is looked at between blocks, about every 100 ms or
// every 64 KiB on a slow connection).
#include <chrono>
#include <cstdint>
#include <string>

#include "common/MonotonicClock.h"
#include "common/WebAddress.h"

namespace zu {

class ProgressSink;
class UploadClient;
class UuidSource;
class FileSystem;
class MessageBoxes;
class Strings;

class HttpUploader {
public:
    static constexpr std::size_t kSmallestBlock = 64 * 1024;
    static constexpr std::size_t kLargestBlock = 1024 * 1024;
    // The declared body length travels in 32 bits: a longer body is refused, never cut.
    static constexpr std::uint64_t kMaxBodyLength = 0xFFFFFFFFull;
    // The dialog is told of progress at most this often (and at the end of each file).
    static constexpr std::chrono::milliseconds kReportInterval{50};
    static constexpr const char* kTargetFieldValue = "teste.txt";

    // Without `clock`, the standard library's steady clock.
    HttpUploader(UploadClient& client, UuidSource& uuids, FileSystem& files, MessageBoxes& boxes,
                 const Strings& strings, MonotonicClock* clock = nullptr)
        : client_(client),
          uuids_(uuids),
          files_(files),
          boxes_(boxes),
          strings_(strings),
          clock_(clock != nullptr ? *clock : steadyClock_) {}

    std::string MakeBoundary();
    // The pieces before and after the file's bytes, for the current boundary.
    std::string BuildFilePart(const std::string& fileName) const;
    std::string BuildTrailer(const std::string& fieldValue) const;
    // `errorText` receives a short diagnostic that nobody shows.
    bool SendFile(const std::string& localFile, const WebAddress& target, ProgressSink& sink,
                  std::string& errorText);

    const std::string& boundary() const { return boundary_; }
    // After a failed SendFile: the status line that explains it, or empty for the usual one.
    const std::string& failureStatus() const { return failureStatus_; }
    // After SendFile: the last answer's status (0 when none came) and the request body's
    // length (0 when no request was made).
    int answerStatus() const { return answerStatus_; }
    std::uint64_t bodyLength() const { return bodyLength_; }

private:
    std::string boundary_;
    std::string failureStatus_;
    int answerStatus_ = 0;
    std::uint64_t bodyLength_ = 0;
    UploadClient& client_;
    UuidSource& uuids_;
    FileSystem& files_;
    MessageBoxes& boxes_;
    const Strings& strings_;
    SteadyClock steadyClock_;
    MonotonicClock& clock_;
};

}  // namespace zu
