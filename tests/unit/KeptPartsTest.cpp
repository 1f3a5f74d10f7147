// The decisions about what a download leaves for a later run: the record's form, whether
// a kept part may be taken up, and which leftovers a run removes at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "update/KeptPart.h"
#include "update/LeftoverParts.h"
#include "update/PartRecord.h"

namespace zu {
namespace {

// Sixty-four lowercase hex characters: the only form the sha256 line accepts, as the capitals and
// cut-short cases below show.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
// The fields are url, validator, total, written and digest, in that order. Here 120 of 300 bytes
// are written, so a 120-byte part with this digest is the case that can be resumed.
const PartRecord kRecord{"http://h/download?file=a.msi&codProduto=7", "\"5f-2a\"", 300, 120, kDigest};
// A whole record of the form earlier versions wrote.
const std::string kLegacy = "ZeltoUpdate part 1\nurl http://h/x\nvalidator \"v\"\ntotal 3\nwritten 1\n";

// The round trip covers an undeclared total (-1), a written count of 0 and an empty validator.
// These are all valid to parse, even though judgeKeptPart later refuses some of them.
TEST(PartRecord, ReadsBackWhatItWritesAndNothingElse) {
    for (const PartRecord& record : {kRecord, PartRecord{"http://h/x", "Sat, 12 Dec 2026 10:00:00 GMT", -1, 1, kDigest},
                                     PartRecord{"http://h/x", "", -1, 0, std::string(kNoBytesSha256)}}) {
        EXPECT_EQ(parsePartRecord(formatPartRecord(record)), record);
    }
    const std::string whole = formatPartRecord(kRecord);
    // The search for "\nkey " plus one lands on the key's first character. The key's line must not
    // be the first line, and substr(end) keeps that line's break, so only one value changes and
    // the record's shape stays intact.
    const auto with = [&](const char* key, const std::string& value) {
        const std::size_t at = whole.find(std::string("\n") + key + " ") + 1;
        const std::size_t end = whole.find('\n', at);
        return whole.substr(0, at) + key + " " + value + whole.substr(end);
    };
    // Together these cases show the parser needs the exact heading, keys in a fixed order, a final
    // line break and no extra lines. It also refuses a negative or non-numeric count, an empty url
    // and any control character in a value, so a line break in a url cannot forge a second
    // "written" line.
    const std::vector<std::pair<const char*, std::string>> unreadable = {
        {"empty", ""},
        {"cut short (no last line break)", whole.substr(0, whole.size() - 1)},
        {"cut after the validator", whole.substr(0, whole.find("total"))},
        {"another heading", "ZeltoUpdate part 3" + whole.substr(whole.find('\n'))},
        {"the form of earlier versions", kLegacy},
        {"a line added", whole + "extra 1\n"},
        {"keys in another order", "ZeltoUpdate part 2\nvalidator v\nurl u\ntotal 3\nwritten 1\nsha256 " + kDigest + "\n"},
        {"negative written", with("written", "-1")},
        {"total not a number", with("total", "3x")},
        {"a digest in capitals", with("sha256", "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08")},
        {"a digest cut short", with("sha256", kDigest.substr(1))},
        {"no address", with("url", "")},
        {"a carriage return in the validator", with("validator", "\"v\"\rX-Injected: 1")},
        {"a tab in the address", with("url", "http://h/\tx")},
        {"a delete character in the validator", with("validator", "\"v\x7F\"")},
        {"an address with a line break", formatPartRecord({"http://h/\nwritten 9", "v", 3, 1, kDigest})},
    };
    for (const auto& [name, text] : unreadable) EXPECT_FALSE(parsePartRecord(text).has_value()) << name;
}

// Only the exact earlier form counts; an empty validator, a carriage return or a missing final
// break makes the text belong to someone else.
TEST(PartRecord, EarlierVersionsRecordsAreRecognisedOnlyWhole) {
    EXPECT_TRUE(isLegacyPartRecord(kLegacy));
    const std::vector<std::pair<const char*, std::string>> notTheirs = {
        {"a record of this version", formatPartRecord(kRecord)},
        {"cut short", kLegacy.substr(0, kLegacy.size() - 1)},
        {"no validator", "ZeltoUpdate part 1\nurl u\nvalidator \ntotal 3\nwritten 1\n"},
        {"a carriage return in the validator", "ZeltoUpdate part 1\nurl u\nvalidator v\r\ntotal 3\nwritten 1\n"},
        {"another program's notes", "ficheiro parcial do relatorio\n"},
    };
    for (const auto& [name, text] : notTheirs) EXPECT_FALSE(isLegacyPartRecord(text)) << name;
}

TEST(KeptPart, TakenUpOnlyWhenRecordAddressSizeAndDigestAgree) {
    const std::string url = kRecord.url;
    const std::string text = formatPartRecord(kRecord);
    // The record is taken by value, so each case edits its own copy and kRecord stays unchanged.
    auto with = [](PartRecord r, auto change) {
        change(r);
        return formatPartRecord(r);
    };
    struct Case {
        const char* name;
        std::optional<std::string> record;
        std::optional<std::int64_t> partSize;
        std::string url;
        std::string partDigest;
        bool resumed;
    };
    // Resuming needs a readable record with a validator, the same url, and a part size equal to
    // written with 0 < written < total (or total -1). The digest of the bytes must also match, so
    // a digest mismatch alone refuses "bytes other than recorded".
    const std::vector<Case> cases = {
        {"record and part agree", text, 120, url, kDigest, true},
        {"total not declared", with(kRecord, [](PartRecord& r) { r.total = -1; }), 120, url, kDigest, true},
        {"no part", text, std::nullopt, url, kDigest, false},
        {"no record", std::nullopt, 120, url, kDigest, false},
        {"record unreadable", "ZeltoUpdate part 2\nurl ", 120, url, kDigest, false},
        {"another address", text, 120, url + "0", kDigest, false},
        {"no validator", with(kRecord, [](PartRecord& r) { r.validator.clear(); }), 120, url, kDigest, false},
        {"part longer than recorded (cut between write and record)", text, 121, url, kDigest, false},
        {"part shorter than recorded", text, 119, url, kDigest, false},
        {"empty part", with(kRecord, [](PartRecord& r) { r.written = 0; }), 0, url, kDigest, false},
        {"part already whole", with(kRecord, [](PartRecord& r) { r.written = 300; }), 300, url, kDigest, false},
        {"bytes other than recorded (damaged, or placed by someone else)", text, 120, url,
         std::string(kNoBytesSha256), false},
    };
    for (const Case& c : cases) {
        // The counter proves the digest callback is computed at most once, since hashing the part
        // is the costly step.
        int digests = 0;
        const KeptPart kept = judgeKeptPart(c.record, c.partSize, c.url, [&] {
            ++digests;
            return c.partDigest;
        });
        EXPECT_EQ(kept.resumable.has_value(), c.resumed) << c.name << ": " << kept.why;
        // The resumed count is the part's real size, which here equals the recorded written value.
        if (kept.resumable) EXPECT_EQ(kept.resumable->written, *c.partSize) << c.name;
        EXPECT_LE(digests, 1) << c.name;
    }
}

TEST(LeftoverParts, OnlyPartsAndRecordsProvablyOursGoAndOnlyWhenNothingTakesThemUp) {
    const std::int64_t now = 2'000'000'000;
    // An entry whose written time is exactly now - keep counts as old (old.msi goes), while now -
    // keep + 1 still counts as fresh (ALMOST stays).
    const std::int64_t keep = kKeepPartsFor.count();
    const std::string ours = formatPartRecord(kRecord);
    // The carriage return in the validator makes this record unreadable, so the odd pair stays
    // however old it is.
    const std::string notOurs = "ZeltoUpdate part 2\nurl http://h/x\nvalidator \"v\"\r\ntotal 3\nwritten 1\nsha256 " +
                                kDigest + "\n";
    std::map<std::string, std::string> texts;
    std::vector<FileEntry> entries;
    // The fields are name, size, written time and a flag that marks a folder (see the atlas
    // entry). Each name's text is stored so read can return it.
    auto file = [&](const char* name, std::int64_t written, const std::string& text = "x") {
        entries.push_back(FileEntry{name, text.size(), written, false});
        texts[name] = text;
    };
    file("fresh.msi.zeltoupdate-part", now - 60);
    file("fresh.msi.zeltoupdate-part-record", now - 60, ours);
    // Upper-case names are still recognised as ours; this pair stays only because it is one unit
    // younger than the limit.
    file("ALMOST.MSI.ZELTOUPDATE-PART", now - keep + 1);
    file("almost.msi.zeltoupdate-part-RECORD", now - keep + 1, ours);
    file("old.msi.zeltoupdate-part", now - keep);
    // A pair goes when either member has reached the age: here the part is old, and for stale the
    // record is.
    file("old.msi.zeltoupdate-part-record", now - 60, ours);
    file("stale.msi~1.zeltoupdate-part", now - 60);
    file("stale.msi~1.zeltoupdate-part-record", now - keep - 1, ours);
    // A record with no part is removed even when written just now.
    file("lone.msi.zeltoupdate-part-record", now, ours);
    file("orphan.msi.zeltoupdate-part", now - 10 * keep);  // no record: not provably ours
    file("odd.msi.zeltoupdate-part", now - 10 * keep);
    file("odd.msi.zeltoupdate-part-record", now - 10 * keep, notOurs);
    // An earlier version's pair is removed regardless of age, but only when its .resume text is
    // the whole earlier form.
    file("earlier.msi.part", now);  // an earlier version's, with its record: never taken up
    file("earlier.msi.part.resume", now, kLegacy);
    // Other programs' files, whatever their names and age.
    for (const char* name : {"relatorio.part", "Backup.PART", "dic100.msi.part", "setup.msi", "notes.part.txt"})
        file(name, now - 10 * keep);
    // These keep their .resume files because the text is not the earlier form, even though the
    // names match.
    file("sync.part.resume", now - 10 * keep, "estado da sincronizacao\n");
    file("sync.part", now - 10 * keep);
    file("dados.part.resume", now - 10 * keep, notOurs);
    // The folder itself stays, but the record beside it goes, as though the part were missing.
    entries.push_back(FileEntry{"atlas.msi.zeltoupdate-part", 0, now, true});  // a folder under a part's name
    file("atlas.msi.zeltoupdate-part-record", now, ours);

    std::vector<std::string> asked;
    const auto read = [&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        // texts.at throws for an unknown name, so any read of a file this test never listed fails
        // loudly.
        return texts.at(name);
    };
    std::vector<std::string> removed;
    for (const Leftover& l : leftoverParts(entries, read, now)) removed.push_back(l.name);
    // Sorting makes the check independent of the order in which leftoverParts returns entries.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"atlas.msi.zeltoupdate-part-record", "earlier.msi.part",
                                                 "earlier.msi.part.resume", "lone.msi.zeltoupdate-part-record",
                                                 "old.msi.zeltoupdate-part", "old.msi.zeltoupdate-part-record",
                                                 "stale.msi~1.zeltoupdate-part",
                                                 "stale.msi~1.zeltoupdate-part-record"}));
    // Only records under our names and the earlier versions' are read at all.
    for (const std::string& name : asked)
        EXPECT_TRUE(name.find("-record") != std::string::npos || name.find("-RECORD") != std::string::npos ||
                    name.find(".resume") != std::string::npos)
            << name;
}

}  // namespace
}  // namespace zu
