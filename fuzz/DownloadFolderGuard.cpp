/*
 * Wraps an in-memory file system. Reads pass straight through. create, append, rename and remove
 * first run requireWritable, which aborts on any path not directly inside the writable folder.
 * create and rename record the lower-cased target in written_. remove aborts when the file exists
 * but is not recorded, so files placed beforehand with addFile can never be removed.
 */
#include "DownloadFolderGuard.h"

#include <cstdio>
#include <cstdlib>

#include "common/Text.h"

namespace zu::fuzz {

DownloadFolderGuard::DownloadFolderGuard(std::string writableFolder) : writable_(std::move(writableFolder)) {
    files_.addFolder(writable_);
}

std::unique_ptr<OutputFile> DownloadFolderGuard::create(const std::string& path) {
    requireWritable(path);
    auto file = files_.create(path);
    // Lower-cased so that a later remove spelling the name in another case still matches.
    written_.insert(asciiLower(path));
    return file;
}

std::unique_ptr<OutputFile> DownloadFolderGuard::append(const std::string& path) {
    requireWritable(path);
    return files_.append(path);
}

void DownloadFolderGuard::rename(const std::string& from, const std::string& to) {
    requireWritable(from);
    requireWritable(to);
    files_.rename(from, to);
    written_.insert(asciiLower(to));
}

bool DownloadFolderGuard::remove(const std::string& path) {
    requireWritable(path);
    // A missing file is not checked here and passes on to files_.remove.
    if (files_.findFirst(path) && !written_.count(asciiLower(path))) {
        std::fprintf(stderr, "removed a file the control did not write: %s\n", path.c_str());
        std::abort();
    }
    return files_.remove(path);
}

void DownloadFolderGuard::requireWritable(const std::string& path) const {
    const std::string prefix = writable_ + "\\";
    const bool inside = path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                        path.find_first_of("\\/:", prefix.size()) == std::string::npos;
    const std::string name = inside ? path.substr(prefix.size()) : std::string();
    if (!inside || name == "." || name == "..") {
        std::fprintf(stderr, "write outside the download folder: %s\n", path.c_str());
        std::abort();
    }
}

}  // namespace zu::fuzz
