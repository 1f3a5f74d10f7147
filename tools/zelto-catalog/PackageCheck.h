#pragma once
// `hash --check` and the site check: every setup of a setups catalogue against the package
// of its name in a published folder. A `sha256` or `bytes` that the package does not
// match makes every machine refuse the download; a `size` that does not match only
// misleads the progress display.
#include <filesystem>
#include <map>
#include <set>

#include "PackageHash.h"
#include "Problem.h"

namespace zu::tool {

class CatalogSource;

// Digests of package files, each file read once however many catalogues name it.
class PackageDigests {
public:
    // Throws std::runtime_error when the file cannot be read.
    const PackageDigest& of(const std::filesystem::path& file);

private:
    std::map<std::filesystem::path, PackageDigest> known_;
};

struct PackageCheck {
    Problems problems;
    int setups = 0;                              // setups of the catalogue, each looked for
    std::set<std::filesystem::path> packages;    // the package files found
};

// One problem per missing package, unsafe name or disagreeing value, at its line.
PackageCheck checkPackages(const CatalogSource& source, const std::filesystem::path& packages,
                           PackageDigests& digests);

}  // namespace zu::tool
