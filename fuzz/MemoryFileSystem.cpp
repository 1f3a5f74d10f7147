/*
 * Keeps each file and folder as a Node in a map keyed by the exact path string, so lookups are
 * case-sensitive and a folder holds no list of its files. find matches the pattern literally and
 * returns at most that one entry. Each writing method calls requireWritable before touching the
 * map. create hands back a MemoryOutput that appends straight into the Node's content.
 */
#include "MemoryFileSystem.h"

#include <cstdio>
#include <cstdlib>

#include "common/ComError.h"

namespace zu::fuzz {

namespace {

// Owns its own copy of the content, so the mapped bytes stay put whatever later happens to the
// node.
class MemoryMapped final : public MappedFile {
public:
    explicit MemoryMapped(std::string content) : content_(std::move(content)) {}
    const std::byte* data() const override { return reinterpret_cast<const std::byte*>(content_.data()); }
    std::uint64_t size() const override { return content_.size(); }

private:
    std::string content_;
};

class MemoryOutput final : public OutputFile {
public:
    // close drops the pointer, so any later write throws instead of changing the file.
    explicit MemoryOutput(std::string& target) : target_(&target) {}
    void write(const void* bytes, std::size_t count) override {
        if (!target_) throw ComError(hr::fail, "write to a closed file");
        target_->append(static_cast<const char*>(bytes), count);
    }
    void close() override { target_ = nullptr; }

private:
    std::string* target_;
};

// Only a backslash splits: C:\A\b.txt gives b.txt, and a path with none is returned whole.
std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void MemoryFileSystem::addFile(const std::string& path, const std::string& content, std::int64_t lastWrite) {
    nodes_[path] = Node{content, lastWrite, false};
}

void MemoryFileSystem::addFolder(const std::string& path) { nodes_[path] = Node{{}, 0, true}; }

std::vector<FileEntry> MemoryFileSystem::find(const std::string& pattern) {
    std::vector<FileEntry> out;
    if (auto e = findFirst(pattern)) out.push_back(*e);
    return out;
}

std::optional<FileEntry> MemoryFileSystem::findFirst(const std::string& path) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return std::nullopt;
    FileEntry e;
    e.name = nameOf(path);
    e.isFolder = it->second.folder;
    e.size = it->second.folder ? 0 : it->second.content.size();
    e.lastWriteUtc = it->second.lastWrite;
    return e;
}

std::unique_ptr<MappedFile> MemoryFileSystem::mapReadOnly(const std::string& path) {
    const auto it = nodes_.find(path);
    // An empty file is refused with the same not-found error as a missing path or a folder.
    if (it == nodes_.end() || it->second.folder || it->second.content.empty())
        throw ComError(hr::fromWin32(2), "CreateFile Failed");
    return std::make_unique<MemoryMapped>(it->second.content);
}

// Uploads read files in blocks; the fuzzed world uploads nothing it did not write.
std::unique_ptr<InputFile> MemoryFileSystem::openRead(const std::string& path) {
    throw ComError(hr::fromWin32(2), "CreateFile Failed: " + path);
}

std::unique_ptr<OutputFile> MemoryFileSystem::create(const std::string& path) {
    requireWritable(path);
    Node& node = nodes_[path];
    // operator[] makes the entry if it is absent. Assigning Node{} then truncates an existing
    // file, or a folder entry, to empty content with lastWrite 0.
    node = Node{};
    return std::make_unique<MemoryOutput>(node.content);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    requireWritable(from);
    requireWritable(to);
    const auto it = nodes_.find(from);
    if (it == nodes_.end()) throw ComError(hr::fromWin32(2), "cannot rename the file");
    Node moved = it->second;
    nodes_.erase(it);
    // Any entry already at to is replaced.
    nodes_[to] = std::move(moved);
}

bool MemoryFileSystem::remove(const std::string& path) {
    requireWritable(path);
    // False when no entry had that path.
    return nodes_.erase(path) != 0;
}

void MemoryFileSystem::requireWritable(const std::string& path) const {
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
