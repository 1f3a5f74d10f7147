/*
 * Keeps, for each scope, the highest catalogue serial and its SHA-256 in one tab-separated text
 * file. highest() reads the whole file for each lookup. keep() reads the file, replaces one entry
 * and writes the whole file back through a temporary file.
 */
#include "platform/portable/FileSeenSerials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/ComError.h"
#include "platform/portable/PortableSystem.h"

namespace zu {
namespace {

// A missing file yields an empty map. Lines with fewer than three fields, or with a serial stoull
// cannot read, are skipped. A later line for the same scope replaces an earlier one.
std::map<std::string, SeenCatalogue> readAll(const std::string& path) {
    std::map<std::string, SeenCatalogue> all;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string scope, serial, sha;
        if (!std::getline(fields, scope, '\t') || !std::getline(fields, serial, '\t') || !std::getline(fields, sha))
            continue;
        try {
            all[scope] = {std::stoull(serial), sha};
        } catch (const std::exception&) {
            // An unreadable line keeps nothing.
        }
    }
    return all;
}

}  // namespace

FileSeenSerials::FileSeenSerials() : path_(XdgShell().appDataFolder() + "/ZeltoUpdate/catalog-serials") {}

std::optional<SeenCatalogue> FileSeenSerials::highest(const std::string& scope) {
    const auto all = readAll(path_);
    const auto it = all.find(scope);
    if (it == all.end()) return std::nullopt;
    return it->second;
}

void FileSeenSerials::keep(const std::string& scope, const SeenCatalogue& seen) {
    // A tab or line break in the scope would split the entry across fields or lines of the file.
    if (scope.find_first_of("\t\n") != std::string::npos) throw ComError(hr::invalidArg, "scope holds a tab or line break");
    auto all = readAll(path_);
    all[scope] = seen;
    std::string text;
    for (const auto& [name, entry] : all) text += name + "\t" + std::to_string(entry.serial) + "\t" + entry.sha256 + "\n";

    const std::filesystem::path file(path_);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    const std::string temporary = path_ + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ComError(hr::accessDenied, "catalog-serials cannot be written");
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces the old file in one step, so a reader sees either the old contents or the
    // new. On any failure the temporary file is removed.
    if (!written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw ComError(hr::fail, "catalog-serials cannot be written");
    }
}

}  // namespace zu
