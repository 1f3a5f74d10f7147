// A server that takes the connection and then says nothing: both transfers fail with the
// time-out's own status text instead of blocking the dialog's thread for good. Downloads
// bound every wait themselves; uploads rely on the side's stack and the stall watchdog.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/PhaseFixture.h"
#include "support/SilentServer.h"

namespace zu::test {
namespace {

class TransferTimeout : public PhaseFixture {
protected:
    SilentServer silent;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double elapsedSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(TransferTimeout, SilentServerFailsTheDownload) {
    addSetup("a.msi", silent.url("/a.msi"), 1);
    EXPECT_FALSE(DownloadAll(job, sink, services()));
    ASSERT_GE(sink.statusTexts.size(), 2u);
    EXPECT_EQ(sink.statusTexts[sink.statusTexts.size() - 2], "A ligação ao servidor excedeu o tempo de espera.");
    EXPECT_EQ(sink.statusTexts.back(), "Instalação não efectuada.");
    EXPECT_LT(elapsedSeconds(), 15.0);
}

TEST_F(TransferTimeout, SilentServerFailsTheUpload) {
    if (!sideBoundsSilentUploads()) GTEST_SKIP() << "this side's HTTP stack waits for a silent server";
    auto item = std::make_unique<UploadItem>();
    item->localPath = folder.writeFile("f.txt", "abc");
    item->sizeKb = 1;
    item->targetUrl = silent.url("/up");
    uploads.append(std::move(item));
    job.uploadItems = &uploads;
    EXPECT_FALSE(UploadAll(job, sink, services()));
    EXPECT_EQ(sink.status, "A ligação ao servidor excedeu o tempo de espera.");
    EXPECT_EQ(boxes.shown.back().text, "Erro no envio do ficheiro!");
    EXPECT_LT(elapsedSeconds(), 15.0);
}

// While a transfer waits for a server's answer, the dialog is served and a cancel the user
// confirms ends the wait at once, long before the idle time-out.
TEST_F(TransferTimeout, ACancelEndsTheWaitForASilentServer) {
    const auto patient = std::chrono::seconds(30);
    download = makeSideDownloadClient(patient);
    upload = makeSideUploadClient(patient);
    const struct {
        const char* what;
        std::function<bool(ProgressSink&)> run;
    } cases[] = {
        {"download waiting for the answer",
         [this](ProgressSink& user) {
             addSetup("a.msi", silent.url("/a.msi"), 1);
             return DownloadAll(job, user, services());
         }},
        {"upload waiting for the answer",
         [this](ProgressSink& user) {
             auto item = std::make_unique<UploadItem>();
             item->localPath = folder.writeFile("f.txt", "abc");
             item->sizeKb = 1;
             item->targetUrl = silent.url("/up");
             uploads.append(std::move(item));
             job.uploadItems = &uploads;
             return UploadAll(job, user, services());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink user;
        user.cancelWhenStillFor = 4;  // the bar stands still for a few rounds: the user leaves
        start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.run(user));
        EXPECT_TRUE(user.cancelRequested);
        EXPECT_LT(elapsedSeconds(), 10.0);
    }
}

}  // namespace
}  // namespace zu::test
