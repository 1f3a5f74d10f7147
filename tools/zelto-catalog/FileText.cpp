/*
 * Reads a whole file in binary mode, so line endings are not translated, returning nothing when
 * the file cannot be opened.
 */
#include "FileText.h"

#include <fstream>
#include <sstream>

namespace zu::tool {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zu::tool
