// The upload's resend: when completing the request asks for it (12032), the whole body is
// written again from the file's first byte.
#include <gtest/gtest.h>

#include <deque>
#include <tuple>

#include "fakes/RecordingBoxes.h"
#include "fakes/RecordingSink.h"
#include "common/Strings.h"
#include "support/SidePorts.h"
#include "update/HttpUploader.h"
#include "common/TransferPorts.h"

namespace zu::test {
namespace {

// One object plays both the client and its connection, so each body the uploader writes and the
// last request it opens can be read back; endCodes scripts what end() answers for each attempt in
// turn.
struct ScriptedUpload : UploadClient, UploadConnection {
    std::deque<std::uint32_t> endCodes;
    int statusCode = 200;
    std::vector<std::string> bodies;
    UploadRequest request;

    // Keeps the request and hands out a forwarder, because the uploader owns what open() returns
    // while this object stays on the test's stack and keeps the recorded bodies.
    std::unique_ptr<UploadConnection> open(const UploadRequest& r) override {
        request = r;
        struct Forward : UploadConnection {
            ScriptedUpload& s;
            explicit Forward(ScriptedUpload& s) : s(s) {}
            bool begin() override { return s.begin(); }
            std::size_t write(const void* b, std::size_t n) override { return s.write(b, n); }
            std::uint32_t end() override { return s.end(); }
            int status() const override { return s.status(); }
        };
        return std::make_unique<Forward>(*this);
    }
    // Each begin() opens a new body, so bodies.size() counts the attempts and write() always
    // appends to the body of the current one.
    bool begin() override {
        bodies.emplace_back();
        return true;
    }
    std::size_t write(const void* b, std::size_t n) override {
        bodies.back().append(static_cast<const char*>(b), n);
        return n;
    }
    // Once the script is used up end() answers 0, so any attempt beyond the scripted ones
    // completes without a code.
    std::uint32_t end() override {
        if (endCodes.empty()) return 0;
        const std::uint32_t c = endCodes.front();
        endCodes.pop_front();
        return c;
    }
    int status() const override { return statusCode; }
};

TEST(UploadResend, ForceRetryResendsTheWholeBody) {
    TempFolder folder;
    auto files = makeSideFileSystem();
    BuiltinStrings strings;
    CountingUuidSource uuids;
    RecordingBoxes boxes;
    RecordingSink sink;
    ScriptedUpload upload;
    // The first completion asks for the resend and the second succeeds, so exactly two bodies are
    // expected, equal byte for byte.
    upload.endCodes = {kForceRetry, 0};
    const std::string path = folder.writeFile("a.txt", "abc");

    HttpUploader uploader(upload, uuids, *files, boxes, strings);
    EXPECT_TRUE(uploader.SendFile(path, *webAddressOf("http://srv/up.asp"), sink).sent);

    ASSERT_EQ(upload.bodies.size(), 2u);
    EXPECT_EQ(upload.bodies[0], upload.bodies[1]);
    // The body is 287 bytes plus the path's length plus the file's 3 bytes; a 20-character path
    // gives 287 + 20 + 3 = 310, and the request must announce that same length.
    EXPECT_EQ(upload.bodies[0].size(), 287 + path.size() + 3);
    EXPECT_EQ(upload.request.bodyLength, 287 + path.size() + 3);
    EXPECT_NE(upload.bodies[0].find("abc\r\n--"), std::string::npos);
    // Even though the resent upload is reported as sent, one error box is expected and the sink's
    // status stays empty.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Erro a fazer upload.");
    EXPECT_EQ(boxes.shown[0].caption, "Erro");
    EXPECT_EQ(sink.status, "");
}

TEST(UploadResend, AConnectionLostBeforeTheAnswerIsRetriedOnceAndAnAnswerIsNot) {
    TempFolder folder;
    auto files = makeSideFileSystem();
    BuiltinStrings strings;
    CountingUuidSource uuids;
    const std::string path = folder.writeFile("a.txt", "abc");
    // 12030: the connection ended before any answer; 302: an answer, never followed.
    for (auto [endCode, status, attempts] : {std::tuple<std::uint32_t, int, std::size_t>{12030, 200, 2}, {0, 302, 1}}) {
        RecordingBoxes boxes;
        RecordingSink sink;
        ScriptedUpload upload;
        // Both attempts get the same code, so the number of bodies shows whether the uploader gave
        // up after one attempt or tried a second.
        upload.endCodes = {endCode, endCode};
        upload.statusCode = status;
        HttpUploader uploader(upload, uuids, *files, boxes, strings);
        EXPECT_FALSE(uploader.SendFile(path, *webAddressOf("http://srv/up"), sink).sent);
        EXPECT_EQ(upload.bodies.size(), attempts);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

}  // namespace
}  // namespace zu::test
