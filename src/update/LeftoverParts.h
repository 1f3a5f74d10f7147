#pragma once
// At the start of each run: parts and records of ours that no download will take up again
// are removed from the download folder. The folder is the user's application-data folder,
// which every program shares, so only what is provably ours is ever considered: a record
// under our naming that reads as one of ours, and the part its name pairs it with. A file
// without such a record is never touched, whatever its name.
//
// - ours (".zeltoupdate-part" and its "-record"): the record goes when its part is
//   missing; both go when either is older than kKeepPartsFor;
// - an earlier version's (".part" and its ".resume"), when the record is one it wrote:
//   both go, as this version never takes them up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Diagnostics.h"
#include "common/FileSystem.h"

namespace zu {

inline constexpr std::chrono::seconds kKeepPartsFor = std::chrono::hours(24 * 14);

struct Leftover {
    std::string name;  // as found in the folder
    const char* why;   // for the support log
};

// What to remove among `entries` (one folder's) at `nowUtc` (seconds since 1970);
// `recordText` reads the file of that name in the folder (none when it cannot be read).
std::vector<Leftover> leftoverParts(const std::vector<FileEntry>& entries,
                                    const std::function<std::optional<std::string>(const std::string&)>& recordText,
                                    std::int64_t nowUtc);

void removeLeftoverParts(FileSystem& files, const std::string& folder, std::int64_t nowUtc,
                         const Diagnostics& diagnostics);

}  // namespace zu
