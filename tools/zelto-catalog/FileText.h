#pragma once
// Whole files as byte strings, as the tool reads catalogues, pages and cabinets.
#include <filesystem>
#include <optional>
#include <string>

namespace zu::tool {

// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace zu::tool
