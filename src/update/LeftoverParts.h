#pragma once
// At the start of each run: parts and their records that no download will take up again
// are removed from the download folder. A part goes when it has no record, a record when
// it has no part, and both when either is older than kKeepPartsFor.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Diagnostics.h"
#include "common/FileSystem.h"

namespace zu {

inline constexpr std::chrono::seconds kKeepPartsFor = std::chrono::hours(24 * 14);

// The names among `entries` (one folder's) to remove at `nowUtc` (seconds since 1970).
std::vector<std::string> leftoverParts(const std::vector<FileEntry>& entries, std::int64_t nowUtc);

void removeLeftoverParts(FileSystem& files, const std::string& folder, std::int64_t nowUtc,
                         const Diagnostics& diagnostics);

}  // namespace zu
