// The decisions about what a download leaves for a later run: the record's form, whether
// a kept part may be taken up, and which leftovers a run removes at its start.
#include <gtest/gtest.h>

#include <algorithm>

#include "update/KeptPart.h"
#include "update/LeftoverParts.h"
#include "update/PartRecord.h"

namespace zu {
namespace {

const PartRecord kRecord{"http://h/download?file=a.msi&codProduto=7", "\"5f-2a\"", 300, 120};

TEST(PartRecord, ReadsBackWhatItWritesAndNothingElse) {
    for (const PartRecord& record : {kRecord, PartRecord{"http://h/x", "Sat, 12 Dec 2026 10:00:00 GMT", -1, 1}}) {
        EXPECT_EQ(parsePartRecord(formatPartRecord(record)), record);
    }
    const std::string whole = formatPartRecord(kRecord);
    const std::vector<std::pair<const char*, std::string>> unreadable = {
        {"empty", ""},
        {"cut short (no last line break)", whole.substr(0, whole.size() - 1)},
        {"cut after the validator", whole.substr(0, whole.find("total"))},
        {"another heading", "ZeltoUpdate part 2" + whole.substr(whole.find('\n'))},
        {"a line added", whole + "extra 1\n"},
        {"keys in another order", "ZeltoUpdate part 1\nvalidator v\nurl u\ntotal 3\nwritten 1\n"},
        {"negative written", "ZeltoUpdate part 1\nurl u\nvalidator v\ntotal 3\nwritten -1\n"},
        {"total not a number", "ZeltoUpdate part 1\nurl u\nvalidator v\ntotal 3x\nwritten 1\n"},
        {"no validator", "ZeltoUpdate part 1\nurl u\nvalidator \ntotal 3\nwritten 1\n"},
        {"an address with a line break", formatPartRecord({"http://h/\nwritten 9", "v", 3, 1})},
    };
    for (const auto& [name, text] : unreadable) EXPECT_FALSE(parsePartRecord(text).has_value()) << name;
}

TEST(KeptPart, TakenUpOnlyWhenRecordAddressAndSizeAgree) {
    const std::string url = kRecord.url;
    const std::string text = formatPartRecord(kRecord);
    auto with = [](PartRecord r, auto change) {
        change(r);
        return formatPartRecord(r);
    };
    struct Case {
        const char* name;
        std::optional<std::string> record;
        std::optional<std::int64_t> partSize;
        std::string url;
        bool resumed;
    };
    const std::vector<Case> cases = {
        {"record and part agree", text, 120, url, true},
        {"total not declared", with(kRecord, [](PartRecord& r) { r.total = -1; }), 120, url, true},
        {"no part", text, std::nullopt, url, false},
        {"no record", std::nullopt, 120, url, false},
        {"record unreadable", "ZeltoUpdate part 1\nurl ", 120, url, false},
        {"another address", text, 120, url + "0", false},
        {"part longer than recorded (cut between write and record)", text, 121, url, false},
        {"part shorter than recorded", text, 119, url, false},
        {"empty part", with(kRecord, [](PartRecord& r) { r.written = 0; }), 0, url, false},
        {"part already whole", with(kRecord, [](PartRecord& r) { r.written = 300; }), 300, url, false},
    };
    for (const Case& c : cases) {
        const KeptPart kept = judgeKeptPart(c.record, c.partSize, c.url);
        EXPECT_EQ(kept.resumable.has_value(), c.resumed) << c.name << ": " << kept.why;
        if (kept.resumable) EXPECT_EQ(kept.resumable->written, *c.partSize) << c.name;
    }
}

TEST(LeftoverParts, PairsStayUntilOldLoneOnesGo) {
    const std::int64_t now = 2'000'000'000;
    const std::int64_t keep = kKeepPartsFor.count();
    auto file = [](const char* name, std::int64_t written) { return FileEntry{name, 10, written, false}; };
    const std::vector<FileEntry> entries = {
        file("fresh.msi.part", now - 60), file("fresh.msi.part.resume", now - 60),
        file("ALMOST.MSI.PART", now - keep + 1), file("almost.msi.part.RESUME", now - keep + 1),
        file("old.msi.part", now - keep), file("old.msi.part.resume", now - 60),
        file("stale.msi.part", now - 60), file("stale.msi.part.resume", now - keep - 1),
        file("orphan.msi.part", now),
        file("lone.msi.part.resume", now),
        file("setup.msi", now - 10 * keep), file("notes.part.txt", now - 10 * keep),
        FileEntry{"folder.part", 0, now - 10 * keep, true},
    };
    std::vector<std::string> removed = leftoverParts(entries, now);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"lone.msi.part.resume", "old.msi.part", "old.msi.part.resume",
                                                 "orphan.msi.part", "stale.msi.part", "stale.msi.part.resume"}));
}

}  // namespace
}  // namespace zu
