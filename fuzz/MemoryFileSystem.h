#pragma once
// A file system held in memory for the fuzz targets. Writing anywhere but directly inside
// the one folder downloads may go to is a fault of the control: it aborts the run, so that
// the fuzzer reports the input that led there.
#include <map>
#include <string>

#include "common/FileSystem.h"

namespace zu::fuzz {

class MemoryFileSystem final : public FileSystem {
public:
    explicit MemoryFileSystem(std::string writableFolder) : writable_(std::move(writableFolder)) {}

    // path -> content; a folder is an entry whose name ends the path of its files.
    void addFile(const std::string& path, const std::string& content, std::int64_t lastWrite = 0);
    void addFolder(const std::string& path);

    std::vector<FileEntry> find(const std::string& pattern) override;
    std::optional<FileEntry> findFirst(const std::string& path) override;
    std::unique_ptr<MappedFile> mapReadOnly(const std::string& path) override;
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    std::unique_ptr<OutputFile> create(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;

private:
    struct Node {
        std::string content;
        std::int64_t lastWrite = 0;
        bool folder = false;
    };
    // Aborts unless `path` names a file directly inside the writable folder.
    void requireWritable(const std::string& path) const;

    std::string writable_;
    std::map<std::string, Node> nodes_;
};

}  // namespace zu::fuzz
