// Parts left by an earlier run (its page closed, its process ended) against a local
// server, through the side's download adapter and file system: taken up with Range and
// If-Range when their record agrees, started over when anything disagrees, and never left
// behind by a download that ends within its run.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/Digest.h"
#include "support/PhaseFixture.h"
#include "update/HttpDownloader.h"
#include "update/LeftoverParts.h"
#include "update/PartRecord.h"
#include "update/PartRecordFile.h"

namespace zu::test {
namespace {

constexpr const char* kEtag = "\"v1\"";
constexpr std::size_t kSize = 200000;
constexpr std::size_t kKept = 70000;  // not a block boundary

std::string pattern(std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

class ResumeAcrossRuns : public PhaseFixture {
protected:
    const std::string body = pattern(kSize, 'a');
    const std::string changed = pattern(kSize + 5, 'A');

    std::string url() const { return server.url("/f/pkg.msi"); }
    std::string partPath() const { return HttpDownloader::partialPath(localPath("pkg.msi")); }
    std::string recordPath() const { return partRecordPath(partPath()); }
    std::string sha256Of(const std::string& data) {
        auto hash = digests->sha256();
        hash->update(data.data(), data.size());
        return hash->finishHex();
    }
    // What an earlier run leaves when it ends with `kept` bytes of the file written.
    void leaveEarlierRun(const std::string& part, const std::optional<PartRecord>& record) {
        folder.writeFile("pkg.msi.part", part);
        if (record) folder.writeFile("pkg.msi.part.resume", formatPartRecord(*record));
    }
    std::vector<std::string> rangesAsked() const {
        std::vector<std::string> ranges;
        for (const HttpRequest& r : server.requests()) ranges.push_back(r.header("Range"));
        return ranges;
    }
};

TEST_F(ResumeAcrossRuns, TakesUpAgreeingPartsAndStartsOverOnAnyDisagreement) {
    const std::string rest = "bytes=" + std::to_string(kKept) + "-";
    enum class Record { agreeing, otherAddress, none };
    struct Case {
        const char* name;
        std::string part;
        Record record;
        std::function<HttpResponse(const HttpRequest&)> answer;
        std::vector<std::string> ranges;  // the Range header of each request, in order
        bool changedFile;                 // the server's file is `changed`, not `body`
    };
    const auto serving = [](const std::string& file, const char* etag) {
        return [&file, etag](const HttpRequest& r) { return HttpResponse::ranged(r, file, etag); };
    };
    const std::string kept = body.substr(0, kKept);
    const std::vector<Case> cases = {
        {"the rest asked for and appended", kept, Record::agreeing, serving(body, kEtag), {rest}, false},
        {"the file changed on the server (If-Range fails): whole answer", kept, Record::agreeing,
         serving(changed, "\"v2\""), {rest}, true},
        {"a range of another length: the kept bytes dropped, the whole file asked", kept, Record::agreeing,
         [&](const HttpRequest& r) {
             if (r.header("Range").empty()) return HttpResponse::ok(changed);
             HttpResponse answer = HttpResponse::ranged(r, body, kEtag);
             answer.headers.back().second = "bytes " + std::to_string(kKept) + "-" + std::to_string(kSize - 1) + "/" +
                                            std::to_string(kSize + 5);
             return answer;
         },
         {rest, ""}, true},
        {"a record for another address", kept, Record::otherAddress, serving(body, kEtag), {""}, false},
        {"a part longer than its record", body.substr(0, kKept + 10), Record::agreeing, serving(body, kEtag), {""},
         false},
        {"a part without a record", kept, Record::none, serving(body, kEtag), {""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer web;
        web.route("/f", c.answer);
        const std::string url = web.url("/f/pkg.msi");
        sink = RecordingSink();
        setups.clear();
        files->remove(localPath("pkg.msi"));
        if (c.record != Record::none) {
            const std::string recorded = c.record == Record::agreeing ? url : web.url("/f/other.msi");
            leaveEarlierRun(c.part, PartRecord{recorded, kEtag, static_cast<std::int64_t>(kSize),
                                               static_cast<std::int64_t>(kKept)});
        } else {
            leaveEarlierRun(c.part, std::nullopt);
        }
        const std::string& served = c.changedFile ? changed : body;
        SetupItem& item = addSetup("pkg.msi", url, static_cast<int>(served.size() / 1024));
        item.sha256 = sha256Of(served);

        EXPECT_TRUE(DownloadAll(job, sink, services()));

        std::vector<std::string> ranges;
        for (const HttpRequest& r : web.requests()) ranges.push_back(r.header("Range"));
        EXPECT_EQ(ranges, c.ranges);
        if (ranges.front() == rest) {
            EXPECT_EQ(web.requests().front().header("If-Range"), kEtag);
            // The kept bytes count as received from the first report on.
            ASSERT_GE(sink.positions.size(), 2u);
            EXPECT_EQ(sink.positions[1], static_cast<int>(kKept / 1024));
        }
        EXPECT_EQ(contents(localPath("pkg.msi")), served);
        EXPECT_FALSE(exists(partPath()));
        EXPECT_FALSE(exists(recordPath()));
    }
}

TEST_F(ResumeAcrossRuns, TheRecordFollowsThePartAndGoesWithADownloadThatEndsInItsRun) {
    // Cut at half, then asked again: when the rest is asked for, the record on disk says
    // what the part holds, as it would if the run had ended at the cut.
    std::optional<PartRecord> seenAtResume;
    std::int64_t partSizeAtResume = -1;
    server.route("/f", [&](const HttpRequest& r) {
        HttpResponse answer = HttpResponse::ranged(r, body, kEtag);
        if (r.header("Range").empty()) {
            answer.closeAfterBodyBytes = kSize / 2;
            return answer;
        }
        partSizeAtResume = static_cast<std::int64_t>(files->findFirst(partPath())->size);
        seenAtResume = parsePartRecord(readPartRecord(*files, recordPath()).value_or(""));
        return answer;
    });
    addSetup("pkg.msi", url(), static_cast<int>(kSize / 1024));
    ASSERT_TRUE(DownloadAll(job, sink, services()));
    ASSERT_TRUE(seenAtResume.has_value());
    EXPECT_EQ(seenAtResume->url, url());
    EXPECT_EQ(seenAtResume->validator, kEtag);
    EXPECT_EQ(seenAtResume->total, static_cast<std::int64_t>(kSize));
    EXPECT_EQ(seenAtResume->written, partSizeAtResume);
    EXPECT_EQ(rangesAsked().back(), "bytes=" + std::to_string(partSizeAtResume) + "-");
    EXPECT_FALSE(exists(recordPath()));

    // A download that fails within its run takes its part and record with it.
    TestHttpServer cutting;
    cutting.route("/f", [&](const HttpRequest& r) {
        HttpResponse answer = HttpResponse::ranged(r, body, kEtag);
        answer.closeAfterBodyBytes = 1000;
        return answer;
    });
    sink = RecordingSink();
    setups.clear();
    addSetup("pkg.msi", cutting.url("/f/pkg.msi"), static_cast<int>(kSize / 1024));
    EXPECT_FALSE(DownloadAll(job, sink, services()));
    EXPECT_FALSE(exists(partPath()));
    EXPECT_FALSE(exists(recordPath()));
}

TEST_F(ResumeAcrossRuns, LeftoversGoAtTheStartOfARunAndPairsStay) {
    const std::int64_t now = 2'000'000'000;
    for (const char* name : {"pair.msi.part", "pair.msi.part.resume", "orphan.msi.part", "lone.msi.part.resume",
                             "old.msi.part", "old.msi.part.resume", "setup.msi", "notes.part.txt"})
        folder.setLastWrite(folder.writeFile(name, "x"), now - 60);
    folder.setLastWrite(localPath("old.msi.part"), now - kKeepPartsFor.count() - 1);

    removeLeftoverParts(*files, folder.path(), now, Diagnostics());

    std::vector<std::string> left;
    for (const FileEntry& e : files->find(folder.path() + "\\*"))
        if (!e.isFolder) left.push_back(e.name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.part.txt", "pair.msi.part", "pair.msi.part.resume", "setup.msi"}));
}

}  // namespace
}  // namespace zu::test
