// The download loop against a scripted response and a hand-driven clock: large reads,
// a bar updated at most every 50 ms but always at the end, cancel looked at before
// every read, and back-off paced by the clock.
#include <gtest/gtest.h>

#include <functional>

#include "platform/memory/ManualClock.h"
#include "common/ComError.h"
#include "common/MonotonicClock.h"
#include "common/Strings.h"
#include "platform/memory/LocalProgram.h"
#include "fakes/RecordingSink.h"
#include "support/SidePorts.h"
#include "trust/TrustPolicy.h"
#include "update/HttpDownloader.h"
#include "common/TransferPorts.h"

namespace zu::test {
namespace {

// Every read hands out `chunk` bytes (or what is left) and lets `perRead` run first.
struct ScriptedResponse final : DownloadResponse {
    std::int64_t left;
    std::size_t chunk;
    std::function<void(std::size_t max)> perRead;
    std::string etag;
    ScriptedResponse(std::int64_t size, std::size_t chunk, std::function<void(std::size_t)> perRead, std::string etag)
        : left(size), chunk(chunk), perRead(std::move(perRead)), etag(std::move(etag)) {}
    int status() const override { return 200; }
    std::int64_t declaredLength() const override { return left; }
    std::size_t read(char* buffer, std::size_t max) override {
        perRead(max);
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, std::min(max, chunk)));
        std::fill(buffer, buffer + n, 'z');
        left -= static_cast<std::int64_t>(n);
        return n;
    }
    std::string header(const std::string& name) const override { return name == "ETag" ? etag : ""; }
    bool resendWithCredentials() override { return false; }
};

struct ScriptedClient final : DownloadClient {
    std::function<std::unique_ptr<DownloadResponse>(const std::string& headers)> answer;
    std::vector<std::string> headersSent;
    std::unique_ptr<DownloadResponse> open(const WebAddress&, const std::string& headers, TransferWait*) override {
        headersSent.push_back(headers);
        return answer(headers);
    }
};

class DownloadPacing : public ::testing::Test {
protected:
    TempFolder folder;
    BuiltinStrings strings;
    std::unique_ptr<FileSystem> files = makeSideFileSystem();
    std::unique_ptr<DigestFactory> digests = makeSideDigests();
    FixedPolicyStore policy;
    TrustPolicy gate{HostPage(), policy};
    ManualClock clock;
    ScriptedClient client;
    RecordingSink sink;
    HttpDownloader downloader{client, *files, strings, gate, *digests, clock};
    std::string path = folder.path() + "\\f.msi";
};

TEST_F(DownloadPacing, ReportsAtMostEvery50MsButAlwaysTheEnd) {
    constexpr std::int64_t kSize = 100 * 65536 + 1000;
    std::vector<std::size_t> asked;
    client.answer = [&](const std::string&) {
        return std::make_unique<ScriptedResponse>(kSize, 65536, [&](std::size_t max) {
            asked.push_back(max);
            clock.time += std::chrono::milliseconds(10);
        }, "");
    };
    ASSERT_TRUE(downloader.Download(path, "http://127.0.0.1:1/f.msi", sink));

    EXPECT_EQ(asked.front(), HttpDownloader::kReadSize);
    // Reads every 10 ms: a report after every fifth read (320 Kb more each time), then the
    // whole file once more at the end.
    std::vector<int> expected;
    for (int kb = 320; kb <= 6400; kb += 320) expected.push_back(kb);
    expected.push_back(static_cast<int>(kSize / 1024));
    EXPECT_EQ(sink.positions, expected);
    EXPECT_EQ(files->findFirst(path)->size, static_cast<std::uint64_t>(kSize));
}

TEST_F(DownloadPacing, CancelIsSeenBeforeTheNextReadEvenBetweenReports) {
    int reads = 0;
    client.answer = [&](const std::string&) {
        return std::make_unique<ScriptedResponse>(1 << 24, 65536, [&](std::size_t) {
            if (++reads == 3) sink.cancelRequested = true;
        }, "");
    };
    EXPECT_FALSE(downloader.Download(path, "http://127.0.0.1:1/f.msi", sink));
    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(sink.positions.empty());  // the clock never moved: no report was due
    EXPECT_EQ(sink.cancelDialogCalls, 1);
    EXPECT_FALSE(files->findFirst(HttpDownloader::partialPath(path)).has_value());
}

TEST_F(DownloadPacing, CutOffBodiesResumeAfterAGrowingPauseThenGiveUp) {
    client.answer = [&](const std::string&) {
        return std::make_unique<ScriptedResponse>(1 << 20, 65536, [&](std::size_t) {
            throw ComError(hr::fail, "connection reset");
        }, "\"e\"");
    };
    EXPECT_FALSE(downloader.Download(path, "http://127.0.0.1:1/f.msi", sink));
    EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(250), std::chrono::milliseconds(500), std::chrono::milliseconds(750)}));
    EXPECT_EQ(client.headersSent.size(), static_cast<std::size_t>(HttpDownloader::kMaxAttempts));
    EXPECT_EQ(sink.status.rfind("connection reset", 0), 0u) << sink.status;
    EXPECT_FALSE(files->findFirst(HttpDownloader::partialPath(path)).has_value());
}

}  // namespace
}  // namespace zu::test
