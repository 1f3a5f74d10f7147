#include "update/LeftoverParts.h"

#include <cctype>
#include <map>

#include "update/HttpDownloader.h"
#include "update/PartRecord.h"

namespace zu {
namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A part and its record, found by the download's own name (names compared as Windows
// compares them, without regard to case).
struct Pair {
    const FileEntry* part = nullptr;
    const FileEntry* record = nullptr;
};

}  // namespace

std::vector<std::string> leftoverParts(const std::vector<FileEntry>& entries, std::int64_t nowUtc) {
    const std::string partSuffix = HttpDownloader::partialPath("");
    const std::string recordSuffix = partRecordPath(partSuffix);
    std::map<std::string, Pair> pairs;
    for (const FileEntry& entry : entries) {
        if (entry.isFolder) continue;
        const std::string name = lowered(entry.name);
        if (endsWith(name, recordSuffix))
            pairs[name.substr(0, name.size() - recordSuffix.size())].record = &entry;
        else if (endsWith(name, partSuffix))
            pairs[name.substr(0, name.size() - partSuffix.size())].part = &entry;
    }
    const auto old = [&](const FileEntry* entry) { return nowUtc - entry->lastWriteUtc >= kKeepPartsFor.count(); };
    std::vector<std::string> names;
    for (const auto& [download, pair] : pairs) {
        const bool keep = pair.part && pair.record && !old(pair.part) && !old(pair.record);
        if (keep) continue;
        for (const FileEntry* entry : {pair.part, pair.record})
            if (entry) names.push_back(entry->name);
    }
    return names;
}

void removeLeftoverParts(FileSystem& files, const std::string& folder, std::int64_t nowUtc,
                         const Diagnostics& diagnostics) {
    if (folder.empty()) return;
    for (const std::string& name : leftoverParts(files.find(folder + "\\*" + HttpDownloader::partialPath("") + "*"), nowUtc)) {
        const bool removed = files.remove(folder + "\\" + name);
        diagnostics.note(diag::update, [&] {
            return "leftover " + name + (removed ? " removed" : " could not be removed");
        });
    }
}

}  // namespace zu
