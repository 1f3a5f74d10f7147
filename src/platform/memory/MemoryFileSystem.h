#pragma once
// A file system held in memory, answering as the Win32 adapter does: paths in Windows
// form found without regard to ASCII case, "*" and "?" in the last component, every
// folder above a file present, and a folder's listing with its "." and ".." entries.
// A file may be held with its bytes or as a length alone (a described machine): the
// latter is found and listed but cannot be read.
#include <map>
#include <memory>
#include <string>

#include "common/FileSystem.h"

namespace zu {

class MemoryFileSystem final : public FileSystem {
public:
    // A file with its bytes; the folders above it are made too.
    void addFile(const std::string& path, const std::string& content, std::int64_t lastWriteUtc = 0);
    // A file known by its length alone.
    void addEntry(const std::string& path, std::uint64_t size, std::int64_t lastWriteUtc = 0);
    // A folder and the folders above it.
    void addFolder(const std::string& path, std::int64_t lastWriteUtc = 0);

    std::vector<FileEntry> find(const std::string& pattern) override;
    std::optional<FileEntry> findFirst(const std::string& path) override;
    std::unique_ptr<MappedFile> mapReadOnly(const std::string& path) override;
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    std::unique_ptr<OutputFile> create(const std::string& path) override;
    std::unique_ptr<OutputFile> append(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;

private:
    struct Node {
        FileEntry entry;
        std::shared_ptr<std::string> content;  // none: a file known by its length alone
    };
    static FileEntry entryOf(const Node& node);
    void put(const std::string& path, Node node);
    // The file at `path` for reading, or a ComError as CreateFile would fail.
    const Node& readable(const std::string& path, const char* what) const;
    // The node a new file at `path` would be, or a ComError as CreateFile would fail.
    Node& writable(const std::string& path, const char* what);

    std::map<std::string, Node> nodes_;  // by the lower-case path
};

}  // namespace zu
