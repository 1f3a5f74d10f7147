/*
 * Finds and removes leftover parts and records in the download folder. leftoverParts indexes the
 * folder's files by lower-cased name. It keeps only records whose names end in our current or
 * legacy suffix and whose text parses as ours, and finds each one's part by dropping the record
 * tail. It then gives a reason, or none, for removing both. removeLeftoverParts lists the folder
 * and reads records through readPartRecord. It deletes each named file and notes the outcome in
 * the support log.
 */
#include "update/LeftoverParts.h"

#include <map>

#include "common/Text.h"
#include "update/PartNames.h"
#include "update/PartRecord.h"
#include "update/PartRecordFile.h"

namespace zu {
namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    // The strict ">" means a name that is only the suffix never counts as a record.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::vector<Leftover> leftoverParts(const std::vector<FileEntry>& entries,
                                    const std::function<std::optional<std::string>(const std::string&)>& recordText,
                                    std::int64_t nowUtc) {
    // Files by their name as Windows compares names (without regard to case).
    std::map<std::string, const FileEntry*> files;
    for (const FileEntry& entry : entries)
        if (!entry.isFolder) files[asciiLower(entry.name)] = &entry;
    // Old means at least 1209600 seconds (14 days) since the last write. With lastWriteUtc 1000,
    // the file becomes old at nowUtc 1210600.
    const auto old = [&](const FileEntry* entry) { return nowUtc - entry->lastWriteUtc >= kKeepPartsFor.count(); };

    const std::string ourRecord = std::string(kPartNaming.partSuffix) + std::string(kPartNaming.recordTail);
    const std::string legacyRecord = std::string(kLegacyPartNaming.partSuffix) + std::string(kLegacyPartNaming.recordTail);
    std::vector<Leftover> out;
    for (const auto& [lowered, record] : files) {
        const bool current = endsWith(lowered, ourRecord);
        if (!current && !endsWith(lowered, legacyRecord)) continue;
        const std::string_view tail = current ? kPartNaming.recordTail : kLegacyPartNaming.recordTail;
        const auto text = recordText(record->name);
        if (!text || !(current ? parsePartRecord(*text).has_value() : isLegacyPartRecord(*text))) continue;  // not ours

        // For example, "a.msi.zeltoupdate-part-record" minus "-record" gives
        // "a.msi.zeltoupdate-part". The lookup uses lowered names, so case differences still pair.
        const auto part = files.find(lowered.substr(0, lowered.size() - tail.size()));
        const FileEntry* partEntry = part == files.end() ? nullptr : part->second;
        const char* why = nullptr;
        if (!current) why = "left by an earlier version of the control, which this one never takes up";
        else if (!partEntry) why = "a record without its part";
        else if (old(record) || old(partEntry)) why = "kept for 14 days and not taken up";
        // A current record whose part exists and whose files are both recent is kept for a later
        // download.
        if (!why) continue;
        // The part is listed before its record, so the record is removed last.
        if (partEntry) out.push_back({partEntry->name, why});
        out.push_back({record->name, why});
    }
    return out;
}

void removeLeftoverParts(FileSystem& files, const std::string& folder, std::int64_t nowUtc,
                         const Diagnostics& diagnostics) {
    // An empty folder would make the search pattern "\*", so nothing is done.
    if (folder.empty()) return;
    const auto read = [&](const std::string& name) { return readPartRecord(files, folder + "\\" + name); };
    for (const Leftover& leftover : leftoverParts(files.find(folder + "\\*"), read, nowUtc)) {
        // A failed removal does not stop the loop; it is only logged.
        const bool removed = files.remove(folder + "\\" + leftover.name);
        diagnostics.note(diag::update, [&] {
            return "leftover " + leftover.name + (removed ? " removed: " : " could not be removed: ") + leftover.why;
        });
    }
}

}  // namespace zu
