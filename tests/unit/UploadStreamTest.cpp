// The uploader's decisions against a scripted connection and file: blocks and pacing of
// progress, the 4 GiB limit, a file that fails while read, retries, time-outs,
// credentials and a cancel.
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "common/ComError.h"
#include "common/FileSystem.h"
#include "common/Strings.h"
#include "platform/memory/ManualClock.h"
#include "fakes/RecordingBoxes.h"
#include "fakes/RecordingSink.h"
#include "support/SidePorts.h"
#include "update/HttpUploader.h"
#include "common/TransferPorts.h"

namespace zu::test {
namespace {

// A file of `size` bytes that never touches the disk; reading may fail at a chosen read.
struct ScriptedInput final : InputFile {
    // The file's fixed size; offset is how far reads have got, and together they bound each read.
    std::uint64_t length;
    std::uint64_t offset = 0;
    int failAtRead = -1;  // 0-based index of the read that fails
    int reads = 0;
    explicit ScriptedInput(std::uint64_t size) : length(size) {}
    std::uint64_t size() const override { return length; }
    // The read counter is bumped before the check, so failAtRead = 1 lets the first read succeed
    // and throws on the second; each read returns at most max bytes and 0 once offset reaches
    // length.
    std::size_t read(void* buffer, std::size_t max) override {
        if (reads++ == failAtRead) throw ComError(hr::fromWin32(64), "the network name is no longer available");
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(max, length - offset));
        static_cast<char*>(buffer)[0] = 'x';  // the content is of no interest here
        offset += n;
        return n;
    }
    // Only the position goes back: reads keeps counting across attempts, so a scheduled failure
    // happens on one read only and not again after a rewind.
    void rewind() override { offset = 0; }
};

// Only openRead is usable; every call makes a fresh input of the current size and failure index,
// while mapping, creating and appending throw not-implemented.
struct ScriptedFiles final : FileSystem {
    std::uint64_t size = 0;
    int failAtRead = -1;
    std::vector<FileEntry> find(const std::string&) override { return {}; }
    std::optional<FileEntry> findFirst(const std::string&) override { return std::nullopt; }
    std::unique_ptr<MappedFile> mapReadOnly(const std::string&) override { throw ComError(hr::notImpl); }
    std::unique_ptr<InputFile> openRead(const std::string&) override {
        auto input = std::make_unique<ScriptedInput>(size);
        input->failAtRead = failAtRead;
        return input;
    }
    std::unique_ptr<OutputFile> create(const std::string&) override { throw ComError(hr::notImpl); }
    std::unique_ptr<OutputFile> append(const std::string&) override { throw ComError(hr::notImpl); }
    void rename(const std::string&, const std::string&) override {}
    bool remove(const std::string&) override { return true; }
};

// Records what each attempt wrote (sizes only) and answers from scripts.
struct ScriptedConnection final : UploadClient, UploadConnection {
    // One attempt as seen between begin() and end(): the size of each write in order, their sum,
    // and whether end() was reached.
    struct Attempt {
        std::vector<std::size_t> writes;
        std::uint64_t bytes = 0;
        bool ended = false;
    };
    std::deque<std::uint32_t> beginFailures;  // per attempt: 0 starts, otherwise lastError
    std::deque<std::uint32_t> endCodes;       // per attempt; then 0
    std::deque<int> statuses;                 // per attempt; then 200
    std::deque<bool> credentialAnswers;       // per question
    std::vector<CredentialAsker> asked;
    std::vector<Attempt> attempts;
    ManualClock* clock = nullptr;             // advanced by `writeTime` per 64 KiB written
    std::chrono::milliseconds writeTime{0};
    std::uint32_t lastError_ = 0;
    int status_ = 0;
    int opens = 0;
    UploadRequest request;

    // opens counts calls, so a test can show that a refused upload never opened a request.
    std::unique_ptr<UploadConnection> open(const UploadRequest& r) override {
        ++opens;
        request = r;
        struct Forward final : UploadConnection {
            ScriptedConnection& s;
            explicit Forward(ScriptedConnection& s) : s(s) {}
            bool begin() override { return s.begin(); }
            std::size_t write(const void* b, std::size_t n) override { return s.write(b, n); }
            std::uint32_t end() override { return s.end(); }
            int status() const override { return s.status(); }
            std::uint32_t lastError() const override { return s.lastError(); }
            bool askCredentials(CredentialAsker a) override { return s.askCredentials(a); }
        };
        return std::make_unique<Forward>(*this);
    }
    // The attempt is recorded before the failure is taken, so a begin() that fails still counts as
    // an attempt, and lastError() then reports its code.
    bool begin() override {
        attempts.emplace_back();
        const std::uint32_t failure = take(beginFailures, 0u);
        lastError_ = failure;
        return failure == 0;
    }
    std::size_t write(const void*, std::size_t n) override {
        attempts.back().writes.push_back(n);
        attempts.back().bytes += n;
        // Time advances in proportion to the bytes: at writeTime 20 ms, a 131072-byte write moves
        // the clock by 20 * 131072 / 65536 = 40 ms.
        if (clock) clock->time += writeTime * static_cast<long long>(n) / 65536;
        return n;
    }
    // end() marks the attempt, then takes the next status (200 once the script is empty) and the
    // next code (0 once empty).
    std::uint32_t end() override {
        attempts.back().ended = true;
        status_ = take(statuses, 200);
        return take(endCodes, 0u);
    }
    int status() const override { return status_; }
    std::uint32_t lastError() const override { return lastError_; }
    // Records which party asked, server or proxy, and answers from the script; with no scripted
    // answer the credentials are declined.
    bool askCredentials(CredentialAsker a) override {
        asked.push_back(a);
        return take(credentialAnswers, false);
    }
    template <class T>
    static T take(std::deque<T>& queue, T otherwise) {
        if (queue.empty()) return otherwise;
        T v = queue.front();
        queue.pop_front();
        return v;
    }
};

constexpr const char* kName = "c:\\dados\\f.bin";  // 14 characters
// The body's size besides the file itself for this 14-character name, used to check every whole
// body the connection sees.
constexpr std::uint64_t kOverhead = 287 + 14;

struct UploadStream : ::testing::Test {
    ScriptedFiles files;
    BuiltinStrings strings;
    CountingUuidSource uuids;
    RecordingBoxes boxes;
    RecordingSink sink;
    ScriptedConnection connection;
    ManualClock clock;

    // A fresh uploader per call, on the fixture's manual clock, so pacing depends only on the time
    // the connection's writes add.
    bool send() {
        HttpUploader uploader(connection, uuids, files, boxes, strings, &clock);
        const HttpUploader::Result result = uploader.SendFile(kName, *webAddressOf("http://srv/up"), sink);
        failureStatus = result.statusLine;
        return result.sent;
    }
    std::string failureStatus;
};

TEST_F(UploadStream, BlocksFollowTheConnectionsPaceWithProgressAtMostEvery50ms) {
    // A 1000 ms block is far over the target, so every block stays at 64 KiB: ten full blocks and
    // the 100-byte rest.
    const std::vector<std::size_t> slowBlocks = {65536, 65536, 65536, 65536, 65536,
                                                 65536, 65536, 65536, 65536, 65536, 100};
    const struct {
        const char* name;
        std::chrono::milliseconds per64KiB;
        std::vector<std::size_t> blocks;
        std::vector<int> positions;
    } cases[] = {
        {"a fast connection: blocks grow to about 100 ms of it", std::chrono::milliseconds(20),
         {65536, 131072, 262144, 196708}, {193, 449, 641}},
        {"a slow connection keeps 64 KiB blocks, so that cancel is seen often", std::chrono::milliseconds(1000),
         slowBlocks, {65, 129, 193, 257, 321, 385, 449, 513, 577, 641, 641}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Connection and sink start anew for each case; the clock is not reset, but pacing follows
        // the time added by writes.
        connection = ScriptedConnection();
        sink = RecordingSink();
        // 10 * 65536 + 100 = 655460 bytes; in the fast case the blocks 65536 + 131072 + 262144 +
        // 196708 add up to exactly that.
        files.size = 10 * 65536 + 100;
        connection.clock = &clock;
        connection.writeTime = c.per64KiB;

        ASSERT_TRUE(send());

        ASSERT_EQ(connection.attempts.size(), 1u);
        const auto& writes = connection.attempts[0].writes;  // file part, the blocks, trailer
        // Besides the blocks the attempt holds two more writes, the file part before them and the
        // trailer after.
        ASSERT_EQ(writes.size(), c.blocks.size() + 2);
        EXPECT_EQ(std::vector<std::size_t>(writes.begin() + 1, writes.end() - 1), c.blocks);
        EXPECT_EQ(connection.attempts[0].bytes, kOverhead + files.size);
        EXPECT_EQ(connection.request.bodyLength, kOverhead + files.size);
        EXPECT_EQ(sink.positions, c.positions);
    }
}

TEST_F(UploadStream, ABodyBeyond32BitsIsRefusedBeforeAnyRequest) {
    struct Case {
        std::uint64_t size;
        bool sent;
    };
    // kMaxBodyLength - kOverhead is the largest file that fits: its body is exactly 0xFFFFFFFF
    // bytes; one byte more, or a 6 GiB file, must be refused.
    for (const Case c : {Case{HttpUploader::kMaxBodyLength - kOverhead, true},
                         Case{HttpUploader::kMaxBodyLength - kOverhead + 1, false},
                         Case{std::uint64_t{6} << 30, false}}) {
        SCOPED_TRACE(c.size);
        // A fresh connection per case, so opens counts only this case's requests.
        ScriptedConnection counted;
        files.size = c.size;
        HttpUploader uploader(counted, uuids, files, boxes, strings, &clock);
        EXPECT_EQ(uploader.SendFile(kName, *webAddressOf("http://srv/up"), sink).sent, c.sent);
        EXPECT_EQ(counted.opens, c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(counted.request.bodyLength, 0xFFFFFFFFull);
            EXPECT_EQ(counted.attempts.at(0).bytes, 0xFFFFFFFFull);
        }
    }
}

TEST_F(UploadStream, AFileThatFailsWhileReadFailsWithoutEndingTheRequest) {
    files.size = 3 * 65536;
    // The first read returns a 64 KiB block and the second throws, so the attempt holds the file
    // part and one block, and end() is never called.
    files.failAtRead = 1;

    EXPECT_FALSE(send());

    ASSERT_EQ(connection.attempts.size(), 1u);
    EXPECT_EQ(connection.attempts[0].writes.size(), 2u);  // file part, first block: no trailer
    EXPECT_FALSE(connection.attempts[0].ended);
}

// One scripted run of retries: what begin(), end(), the statuses and the credential questions
// answer, and the attempts, boxes, status line and askers expected.
struct RetryCase {
    const char* name;
    std::deque<std::uint32_t> beginFailures, endCodes;
    std::deque<int> statuses;
    std::deque<bool> credentialAnswers;
    bool sent;
    std::size_t attempts;
    std::size_t boxes;  // "Erro a fazer upload."
    std::string status;  // the failure's own status line
    std::vector<CredentialAsker> asked;
};

TEST_F(UploadStream, FailuresBeforeAnAnswerAreRetriedOnceAndCredentialsAskedOnce) {
    // The status lines a failure itself returns: one for a time-out, one for credentials that were
    // declined.
    const std::string timedOut = "A ligação ao servidor excedeu o tempo de espera.";
    const std::string declined = "Envio do ficheiro cancelado: não foram indicadas as credenciais de acesso.";
    const RetryCase cases[] = {
        {"no connection, then one", {12029}, {}, {}, {}, true, 2, 0, "", {}},
        {"no connection twice", {12029, 12029}, {}, {}, {}, false, 2, 0, "", {}},
        {"dropped before the answer, then sent", {}, {12030}, {}, {}, true, 2, 0, "", {}},
        {"connect time-out: not retried", {12002}, {}, {}, {}, false, 1, 0, timedOut, {}},
        {"answer time-out: not retried", {}, {12002}, {}, {}, false, 1, 1, timedOut, {}},
        {"server error", {}, {}, {500}, {}, false, 1, 1, "", {}},
        {"redirect: not followed", {}, {}, {302}, {}, false, 1, 1, "", {}},
        {"401, credentials given", {}, {}, {401, 200}, {true}, true, 2, 0, "", {CredentialAsker::server}},
        {"407, credentials given", {}, {}, {407, 200}, {true}, true, 2, 0, "", {CredentialAsker::proxy}},
        {"401, declined", {}, {}, {401}, {false}, false, 1, 0, declined, {CredentialAsker::server}},
        {"401 again: asked once", {}, {}, {401, 401}, {true}, false, 2, 1, "", {CredentialAsker::server}},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own scripted connection and box recorder, so counts do not carry
        // over between cases.
        ScriptedConnection scripted;
        scripted.beginFailures = c.beginFailures;
        scripted.endCodes = c.endCodes;
        scripted.statuses = c.statuses;
        scripted.credentialAnswers = c.credentialAnswers;
        RecordingBoxes boxes;
        // 1000 bytes fit in one block, so each ended attempt wrote kOverhead + 1000 bytes.
        files.size = 1000;
        HttpUploader uploader(scripted, uuids, files, boxes, strings, &clock);
        const HttpUploader::Result result = uploader.SendFile(kName, *webAddressOf("http://srv/up"), sink);
        EXPECT_EQ(result.sent, c.sent);
        EXPECT_EQ(scripted.attempts.size(), c.attempts);
        EXPECT_EQ(boxes.shown.size(), c.boxes);
        EXPECT_EQ(result.statusLine, c.status);
        EXPECT_EQ(scripted.asked, c.asked);
        for (const auto& attempt : scripted.attempts) {
            if (attempt.ended) {
                EXPECT_EQ(attempt.bytes, kOverhead + 1000);  // always whole
            }
        }
    }
}

TEST_F(UploadStream, CancelAbandonsTheRequestBeforeTheNextBlock) {
    files.size = 5 * 65536;
    connection.clock = &clock;
    // At 60 ms per 64 KiB every block takes longer than 50 ms, so progress is reported after each
    // one and the sink can cancel after the second report.
    connection.writeTime = std::chrono::milliseconds(60);  // every block is shown
    sink.cancelAfterPositions = 2;                         // confirmed while the 2nd block is shown

    EXPECT_FALSE(send());

    EXPECT_EQ(sink.cancelDialogCalls, 1);
    ASSERT_EQ(connection.attempts.size(), 1u);
    EXPECT_EQ(connection.attempts[0].writes.size(), 3u);  // file part and two blocks; no trailer
    EXPECT_FALSE(connection.attempts[0].ended);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace zu::test
