#pragma once
// The fuzz targets' file system: the in-memory one, behind a guard. Writing anywhere but
// directly inside the one folder downloads may go to is a fault of the control, and so is
// removing a file there that the control did not write (the folder is every program's):
// either aborts the run, so that the fuzzer reports the input that led there.
#include <set>
#include <string>

#include "common/FileSystem.h"
#include "platform/memory/MemoryFileSystem.h"

namespace zu::fuzz {

class DownloadFolderGuard final : public FileSystem {
public:
    explicit DownloadFolderGuard(std::string writableFolder);

    // Arranging the machine before a run is no write of the control's.
    void addFile(const std::string& path, const std::string& content, std::int64_t lastWriteUtc = 0) {
        files_.addFile(path, content, lastWriteUtc);
    }
    void addFolder(const std::string& path) { files_.addFolder(path); }

    std::vector<FileEntry> find(const std::string& pattern) override { return files_.find(pattern); }
    std::optional<FileEntry> findFirst(const std::string& path) override { return files_.findFirst(path); }
    std::unique_ptr<MappedFile> mapReadOnly(const std::string& path) override { return files_.mapReadOnly(path); }
    std::unique_ptr<InputFile> openRead(const std::string& path) override { return files_.openRead(path); }
    std::unique_ptr<OutputFile> create(const std::string& path) override;
    std::unique_ptr<OutputFile> append(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;

private:
    // Aborts unless `path` names a file directly inside the writable folder.
    void requireWritable(const std::string& path) const;

    std::string writable_;
    std::set<std::string> written_;  // lower-case paths the control created or renamed into place
    MemoryFileSystem files_;
};

}  // namespace zu::fuzz
