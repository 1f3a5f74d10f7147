// Parts left by an earlier run (its page closed, its process ended) against a local
// server, through the side's download adapter and file system: taken up with Range and
// If-Range when their record agrees, started over when anything disagrees, never left
// behind by a download that ends within its run, and nothing under our names that is not
// provably ours ever touched.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/Digest.h"
#include "support/PhaseFixture.h"
#include "update/HttpDownloader.h"
#include "update/LeftoverParts.h"
#include "update/PartNames.h"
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
    std::string partPath(int slot = 0) const { return partPaths(localPath("pkg.msi"), slot).part; }
    std::string recordPath(int slot = 0) const { return partPaths(localPath("pkg.msi"), slot).record; }
    std::string sha256Of(const std::string& data) {
        auto hash = digests->sha256();
        hash->update(data.data(), data.size());
        return hash->finishHex();
    }
    // The record an earlier run writes when it ends with `part` written.
    PartRecord recordFor(const std::string& address, const std::string& part) {
        return PartRecord{address, kEtag, static_cast<std::int64_t>(kSize), static_cast<std::int64_t>(part.size()),
                          sha256Of(part)};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const FileEntry& e : files->find(folder.path() + "\\*"))
            if (e.name != "." && e.name != "..") found.push_back(e.name + (e.isFolder ? "/" : ""));
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<std::string> rangesAsked() const {
        std::vector<std::string> ranges;
        for (const HttpRequest& r : server.requests()) ranges.push_back(r.header("Range"));
        return ranges;
    }
};

TEST_F(ResumeAcrossRuns, TakesUpAgreeingPartsAndStartsOverOnAnyDisagreement) {
    const std::string rest = "bytes=" + std::to_string(kKept) + "-";
    struct Case {
        const char* name;
        // What the earlier run (or someone else) left beside the file `name` from `url`.
        std::function<void(const std::string& name, const std::string& url)> leave;
        std::function<HttpResponse(const HttpRequest&)> answer;
        std::vector<std::string> ranges;  // the Range header of each request, in order
        bool changedFile;                 // the server's file is `changed`, not `body`
        std::vector<std::string> left;    // what is beside the file once it is in place
    };
    const auto serving = [](const std::string& file, const char* etag) {
        return [&file, etag](const HttpRequest& r) { return HttpResponse::ranged(r, file, etag); };
    };
    const std::string kept = body.substr(0, kKept);
    const auto ours = [&](const std::string& part, std::function<void(PartRecord&)> change = {}) {
        return [this, part, change](const std::string& name, const std::string& address) {
            PartRecord record = recordFor(address, part);
            if (change) change(record);
            folder.writeFile(name + ".zeltoupdate-part", part);
            folder.writeFile(name + ".zeltoupdate-part-record", formatPartRecord(record));
        };
    };
    const std::vector<Case> cases = {
        {"the rest asked for and appended", ours(kept), serving(body, kEtag), {rest}, false, {}},
        {"the file changed on the server (If-Range fails): whole answer", ours(kept), serving(changed, "\"v2\""),
         {rest}, true, {}},
        {"a range of another length: the kept bytes dropped, the whole file asked", ours(kept),
         [&](const HttpRequest& r) {
             if (r.header("Range").empty()) return HttpResponse::ok(changed);
             HttpResponse answer = HttpResponse::ranged(r, body, kEtag);
             answer.headers.back().second = "bytes " + std::to_string(kKept) + "-" + std::to_string(kSize - 1) + "/" +
                                            std::to_string(kSize + 5);
             return answer;
         },
         {rest, ""}, true, {}},
        {"a record for another address", ours(kept, [&](PartRecord& r) { r.url = server.url("/f/other.msi"); }),
         serving(body, kEtag), {""}, false, {}},
        {"a part longer than its record", ours(body.substr(0, kKept + 10), [&](PartRecord& r) {
             r.written = kKept;
             r.sha256 = sha256Of(kept);
         }),
         serving(body, kEtag), {""}, false, {}},
        {"a part whose bytes are not those of its record (planted or damaged)",
         ours(pattern(kKept, 'z'), [&](PartRecord& r) { r.sha256 = sha256Of(kept); }), serving(body, kEtag), {""},
         false, {}},
        {"a record with a carriage return in its validator: not ours, never sent",
         [&](const std::string& name, const std::string& address) {
             folder.writeFile(name + ".zeltoupdate-part", kept);
             std::string text = formatPartRecord(recordFor(address, kept));
             text.replace(text.find(kEtag), std::string(kEtag).size(), "\"v1\"\rX-Injected: 1");
             folder.writeFile(name + ".zeltoupdate-part-record", text);
         },
         serving(body, kEtag), {""}, false, {".zeltoupdate-part", ".zeltoupdate-part-record"}},
        {"a part without a record: not ours, left as it is",
         [&](const std::string& name, const std::string&) { folder.writeFile(name + ".zeltoupdate-part", kept); },
         serving(body, kEtag), {""}, false, {".zeltoupdate-part"}},
        {"an earlier version's part and record: never taken up (the sweep removes them)",
         [&](const std::string& name, const std::string& address) {
             folder.writeFile(name + ".part", kept);
             folder.writeFile(name + ".part.resume", "ZeltoUpdate part 1\nurl " + address +
                                                         "\nvalidator \"v1\"\ntotal 200000\nwritten 70000\n");
         },
         serving(body, kEtag), {""}, false, {".part", ".part.resume"}},
        {"a folder under the part's name",
         [&](const std::string& name, const std::string&) { folder.makeFolder(name + ".zeltoupdate-part"); },
         serving(body, kEtag), {""}, false, {".zeltoupdate-part/"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "pkg" + std::to_string(++index) + ".msi";  // each case beside a file of its own
        TestHttpServer web;
        web.route("/f", c.answer);
        const std::string url = web.url("/f/" + name);
        sink = RecordingSink();
        setups.clear();
        c.leave(name, url);
        const std::string& served = c.changedFile ? changed : body;
        SetupItem& item = addSetup(name, url, static_cast<int>(served.size() / 1024));
        item.sha256 = sha256Of(served);

        EXPECT_TRUE(DownloadAll(job, sink, services()));

        std::vector<std::string> ranges;
        for (const HttpRequest& r : web.requests()) {
            ranges.push_back(r.header("Range"));
            EXPECT_EQ(r.raw.find("X-Injected"), std::string::npos);
        }
        EXPECT_EQ(ranges, c.ranges);
        if (ranges.front() == rest) {
            EXPECT_EQ(web.requests().front().header("If-Range"), kEtag);
            // The kept bytes count as received from the first report on.
            ASSERT_GE(sink.positions.size(), 2u);
            EXPECT_EQ(sink.positions[1], static_cast<int>(kKept / 1024));
        }
        EXPECT_EQ(contents(localPath(name)), served);
        setups.clear();  // lets the file go
        std::vector<std::string> left;
        for (const std::string& found : names())
            if (found.rfind(name, 0) == 0 && found != name) left.push_back(found.substr(name.size()));
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(ResumeAcrossRuns, TheRecordFollowsThePartAndGoesWithADownloadThatEndsInItsRun) {
    // Cut midway, then asked again: when the rest is asked for, the record on disk says
    // what the part holds, with its digest, as it would if the run had ended at the cut;
    // a body of several blocks is hashed beside the reads and still agrees.
    for (const std::string& file : {body, pattern(3 * 1024 * 1024 + 300000, 'k')}) {
        SCOPED_TRACE(file.size());
        std::optional<PartRecord> seenAtResume;
        std::int64_t partSizeAtResume = -1;
        TestHttpServer web;
        web.route("/f", [&](const HttpRequest& r) {
            HttpResponse answer = HttpResponse::ranged(r, file, kEtag);
            if (r.header("Range").empty()) {
                answer.closeAfterBodyBytes = file.size() * 3 / 4;
                return answer;
            }
            // The part is open for writing (nobody else may read it on Windows): its size now,
            // its bytes are the file's first ones once it is whole.
            partSizeAtResume = static_cast<std::int64_t>(files->findFirst(partPath())->size);
            seenAtResume = parsePartRecord(readPartRecord(*files, recordPath()).value_or(""));
            return answer;
        });
        setups.clear();
        addSetup("pkg.msi", web.url("/f/pkg.msi"), static_cast<int>(file.size() / 1024));
        ASSERT_TRUE(DownloadAll(job, sink, services()));
        ASSERT_TRUE(seenAtResume.has_value());
        EXPECT_EQ(seenAtResume->url, web.url("/f/pkg.msi"));
        EXPECT_EQ(seenAtResume->validator, kEtag);
        EXPECT_EQ(seenAtResume->total, static_cast<std::int64_t>(file.size()));
        EXPECT_EQ(seenAtResume->written, partSizeAtResume);
        EXPECT_EQ(contents(localPath("pkg.msi")), file);
        EXPECT_EQ(seenAtResume->sha256, sha256Of(file.substr(0, static_cast<std::size_t>(partSizeAtResume))));
        const auto asked = web.requests();
        EXPECT_EQ(asked.back().header("Range"), "bytes=" + std::to_string(partSizeAtResume) + "-");
        EXPECT_FALSE(exists(recordPath()));
    }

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

TEST_F(ResumeAcrossRuns, APartUnderAnotherNameIsTakenUpByTheNextRun) {
    // A folder holds the first name: the first run is cut off under the second name (as a
    // run whose process ended), and the next run takes that part up.
    folder.makeFolder("pkg.msi.zeltoupdate-part");
    const std::string kept = body.substr(0, kKept);
    folder.writeFile("pkg.msi~1.zeltoupdate-part", kept);
    folder.writeFile("pkg.msi~1.zeltoupdate-part-record", formatPartRecord(recordFor(url(), kept)));
    server.route("/f", [&](const HttpRequest& r) { return HttpResponse::ranged(r, body, kEtag); });
    addSetup("pkg.msi", url(), static_cast<int>(kSize / 1024));

    ASSERT_TRUE(DownloadAll(job, sink, services()));

    EXPECT_EQ(rangesAsked(), (std::vector<std::string>{"bytes=" + std::to_string(kKept) + "-"}));
    EXPECT_EQ(contents(localPath("pkg.msi")), body);
    setups.clear();
    EXPECT_EQ(names(), (std::vector<std::string>{"pkg.msi", "pkg.msi.zeltoupdate-part/"}));
}

TEST_F(ResumeAcrossRuns, TheSweepRemovesOnlyWhatIsProvablyOurs) {
    const std::int64_t now = 2'000'000'000;
    const std::string ours = formatPartRecord(recordFor("http://h/x", "x"));
    const std::string legacy = "ZeltoUpdate part 1\nurl http://h/x\nvalidator \"v\"\ntotal 3\nwritten 1\n";
    const std::vector<std::pair<const char*, std::string>> written = {
        {"pair.msi.zeltoupdate-part", "x"},      {"pair.msi.zeltoupdate-part-record", ours},
        {"lone.msi.zeltoupdate-part-record", ours}, {"orphan.msi.zeltoupdate-part", "x"},
        {"old.msi.zeltoupdate-part", "x"},       {"old.msi.zeltoupdate-part-record", ours},
        {"earlier.msi.part", "x"},               {"earlier.msi.part.resume", legacy},
        // Other programs' files.
        {"relatorio.part", "x"},                 {"Backup.PART", "x"},
        {"dic100.msi.part", "x"},                {"sync.part.resume", "estado\n"},
        {"setup.msi", "x"},                      {"notes.part.txt", "x"},
    };
    for (const auto& [name, text] : written) folder.setLastWrite(folder.writeFile(name, text), now - 60);
    folder.setLastWrite(localPath("old.msi.zeltoupdate-part"), now - kKeepPartsFor.count() - 1);

    removeLeftoverParts(*files, folder.path(), now, Diagnostics());

    EXPECT_EQ(names(), (std::vector<std::string>{"Backup.PART", "dic100.msi.part", "notes.part.txt",
                                                 "orphan.msi.zeltoupdate-part", "pair.msi.zeltoupdate-part",
                                                 "pair.msi.zeltoupdate-part-record", "relatorio.part",
                                                 "setup.msi", "sync.part.resume"}));
}

}  // namespace
}  // namespace zu::test
