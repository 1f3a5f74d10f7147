#pragma once
// A Windows Installer package's ProductVersion, read from the file (msitools' libmsi)
// without installing anything.
#include <filesystem>
#include <optional>
#include <string>

namespace zu::tool {

// Nothing when the file is no package libmsi can open or it has no ProductVersion.
std::optional<std::string> packageProductVersion(const std::filesystem::path& package);

}  // namespace zu::tool
