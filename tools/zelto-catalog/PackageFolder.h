#pragma once
// A published folder of packages as the reference server and a Windows web server see it:
// a package is found by its name without regard to case.
#include <filesystem>
#include <optional>
#include <string>

namespace zu::tool {

// The file of `folder` named `name` (the exact name first, then any that differs only in
// case, accented letters included, as the servers find it), or nothing when there is none.
std::optional<std::filesystem::path> findInFolder(const std::filesystem::path& folder, const std::string& name);

}  // namespace zu::tool
