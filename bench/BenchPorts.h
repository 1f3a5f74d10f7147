#pragma once
// What a benchmark program puts where the dialog would be: a progress sink that draws
// nothing and message boxes that print to stderr instead of waiting for a user.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/DiagnosticLog.h"
#include "common/Diagnostics.h"
#include "common/MonotonicClock.h"
#include "common/TransferGate.h"
#include "common/DialogView.h"
#include "update/HttpDownloader.h"
#include "update/ProgressSink.h"

namespace zu::bench {

class NullProgressSink final : public ProgressSink {
public:
    void SetTotal(int, const std::string&) override {}
    void SetStepText(const std::string&) override {}
    void SetTitle(const std::string&) override {}
    int SetPosition(int, bool) override { return 0; }
    int Complete() override { return 0; }
    void ShowAmounts(int, int) override {}
    void SetStatusText(const std::string& text) override { lastStatus = text; }
    void DisableCancel() override {}
    void EnableCancel() override {}
    bool IsCancelRequested() override { return false; }
    void CancelDialog() override {}
    void ShowControl(int, int) override {}

    std::string lastStatus;
};

class PrintedBoxes final : public MessageBoxes {
public:
    BoxAnswer show(const std::string& text, const std::string& caption, BoxStyle) override {
        std::fprintf(stderr, "box: %s: %s\n", caption.c_str(), text.c_str());
        return BoxAnswer::Ok;
    }
};

// The benchmarks talk to their own loopback servers only, and install nothing.
class OpenGate final : public TransferGate {
public:
    bool allows(const WebAddress&) const override { return true; }
    bool allowsHop(const WebAddress&, const WebAddress&) const override { return true; }
};

// The support log's lines on stderr, for drivers that count what the downloader did
// (bench/soak.py).
class StderrLog final : public DiagnosticLog {
public:
    bool enabled() const override { return true; }
    std::int64_t utcMillis() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void append(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
};

// One download of the soak (bench/soak.py) over the side's adapters, checked against what
// a catalogue would promise: 0 when the downloader reported the file whole, 1 when it
// reported a failure (its status text on stderr), the support log's lines on stderr.
inline int soakDownload(DownloadClient& client, FileSystem& files, const Strings& strings, DigestFactory& digests,
                        const std::string& url, const std::string& target, const ExpectedFile& expected) {
    NullProgressSink sink;
    OpenGate gate;
    SteadyClock clock;
    StderrLog log;
    HttpDownloader downloader(client, files, strings, gate, digests, clock, Diagnostics(&log));
    if (!downloader.Download(target, url, sink, expected)) {
        std::fprintf(stderr, "failed: %s\n", sink.lastStatus.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zu::bench
