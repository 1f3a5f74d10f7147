#pragma once
// `hash`: writes into every setup of a catalogue the SHA-256, the length in bytes and the
// size in Kb of its package file, editing only those attribute values in the text.
#include <cstdint>
#include <string>

#include "Problem.h"

namespace zu::tool {

struct PackageDigest {
    std::string sha256;  // 64 lower-case hex digits
    std::uint64_t bytes = 0;
};

// Throws std::runtime_error when the file cannot be read.
PackageDigest digestFile(const std::string& path);

// The size text the progress display reaches at the end of the download: the
// downloader reports whole Kb received (bytes / 1024), and the bar stops at the size.
std::string sizeKbText(std::uint64_t bytes);

struct HashResult {
    std::string text;  // the catalogue with the values filled in (unchanged when problems)
    Problems problems;
};

// Fills every `catalog/setups/setup` from the file of its name in `packages` (found without
// regard to case, as the reference server finds it). Any setup whose file is
// missing or whose name is not a plain file name is a problem, and nothing is filled.
HashResult fillPackageDigests(const std::string& catalogText, const std::string& packages);

}  // namespace zu::tool
