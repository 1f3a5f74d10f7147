/*
 * Finds a package file in a folder, first by its exact name and then by scanning entries whose
 * case-folded name matches; a read error ends the scan and yields nothing.
 */
#include "PackageFolder.h"

#include <system_error>

#include "ServedName.h"

namespace zu::tool {

std::optional<std::filesystem::path> findInFolder(const std::filesystem::path& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const fs::path exact = folder / name; fs::is_regular_file(exact, ec)) return exact;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (foldedName(it->path().filename().string()) == foldedName(name) && it->is_regular_file(ec))
            return it->path();
    return std::nullopt;
}

}  // namespace zu::tool
