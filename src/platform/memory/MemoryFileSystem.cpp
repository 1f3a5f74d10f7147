/*
 * Keeps every file and folder in one map keyed by the lower-case full path, so lookups ignore
 * ASCII case and a folder's children are the keys that start with its path and a back-slash. put
 * is the single writer: it makes missing parent folders first and keeps the name's case as given.
 * find serves both exact lookups and wildcard listings. readable and writable turn a lookup into
 * the Win32 error a failing CreateFile would give, and the openers build on them. Writers append
 * to the string the node shares, so later listings and reads see the new length.
 */
#include "platform/memory/MemoryFileSystem.h"

#include <algorithm>
#include <string_view>

#include "common/ComError.h"
#include "common/Text.h"

namespace zu {

namespace {

constexpr std::uint32_t kFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kPathNotFound = 3;   // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr std::uint32_t kFileInvalid = 1006;  // ERROR_FILE_INVALID: an empty file cannot be mapped

// Splits at the last back-slash: "a.txt" gives {"", "a.txt"}, "C:\d\a.txt" gives {"C:\d",
// "a.txt"}.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const auto slash = path.rfind('\\');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A drive's root ("C:") is always there and lists no "." or "..".
bool isDrive(std::string_view folder) { return folder.size() == 2 && folder[1] == ':'; }

// "*" any run, "?" one character; both sides already lower case.
bool globMatch(std::string_view pattern, std::string_view name) {
    // Backtracking match: star remembers the last "*" and mark the name position it was tried at;
    // on a mismatch the star takes one more character. For "a*c" against "abc": "a" matches, "*"
    // sets star 1 and mark 1, "c" fails on "b", so p goes back to 2 and n to 2, and "c" matches.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++, mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1, n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

FileEntry folderEntry(std::string name, std::int64_t lastWriteUtc) {
    FileEntry e;
    e.name = std::move(name);
    e.isFolder = true;
    e.lastWriteUtc = lastWriteUtc;
    return e;
}

class MemoryMapped final : public MappedFile {
public:
    explicit MemoryMapped(std::shared_ptr<const std::string> content) : content_(std::move(content)) {}
    const std::byte* data() const override { return reinterpret_cast<const std::byte*>(content_->data()); }
    std::uint64_t size() const override { return content_->size(); }

private:
    std::shared_ptr<const std::string> content_;
};

class MemoryInput final : public InputFile {
public:
    explicit MemoryInput(std::string content) : content_(std::move(content)) {}
    std::uint64_t size() const override { return content_.size(); }
    std::size_t read(void* buffer, std::size_t max) override {
        // at_ never passes the size, so the subtraction cannot wrap; at the end a read returns 0.
        const std::size_t n = std::min(max, content_.size() - at_);
        std::copy_n(content_.data() + at_, n, static_cast<char*>(buffer));
        at_ += n;
        return n;
    }
    void rewind() override { at_ = 0; }

private:
    // The reader holds its own copy, taken at opening, so later writes to the file do not reach
    // it.
    std::string content_;
    std::size_t at_ = 0;
};

class MemoryOutput final : public OutputFile {
public:
    explicit MemoryOutput(std::shared_ptr<std::string> target) : target_(std::move(target)) {}
    void write(const void* bytes, std::size_t count) override {
        // After close the target is dropped, and a further write throws.
        if (!target_) throw ComError(hr::fail, "write to a closed file");
        target_->append(static_cast<const char*>(bytes), count);
    }
    // Drops only this writer's reference; the node still holds the string, so what was written
    // stays.
    void close() override { target_.reset(); }

private:
    std::shared_ptr<std::string> target_;
};

}  // namespace

// The entry as it is now: a file's length follows what was written to it.
FileEntry MemoryFileSystem::entryOf(const Node& node) {
    FileEntry e = node.entry;
    if (node.content) e.size = node.content->size();
    return e;
}

void MemoryFileSystem::put(const std::string& path, Node node) {
    const auto [folder, name] = splitPath(path);
    // addFolder calls put in turn, so this climbs until it reaches a drive root, a folder already
    // present or a path with no back-slash.
    if (!folder.empty() && !isDrive(folder) && !nodes_.count(asciiLower(folder))) addFolder(folder);
    node.entry.name = name;
    // Replaces any node already stored at this path.
    nodes_[asciiLower(path)] = std::move(node);
}

void MemoryFileSystem::addFile(const std::string& path, const std::string& content, std::int64_t lastWriteUtc) {
    FileEntry e;
    e.size = content.size();
    e.lastWriteUtc = lastWriteUtc;
    put(path, Node{e, std::make_shared<std::string>(content)});
}

void MemoryFileSystem::addEntry(const std::string& path, std::uint64_t size, std::int64_t lastWriteUtc) {
    FileEntry e;
    e.size = size;
    e.lastWriteUtc = lastWriteUtc;
    put(path, Node{e, nullptr});
}

void MemoryFileSystem::addFolder(const std::string& path, std::int64_t lastWriteUtc) {
    // An existing folder is left as it is, time included; a file at that path is replaced by the
    // folder.
    if (const auto it = nodes_.find(asciiLower(path)); it != nodes_.end() && it->second.entry.isFolder) return;
    put(path, Node{folderEntry({}, lastWriteUtc), nullptr});
}

std::vector<FileEntry> MemoryFileSystem::find(const std::string& pattern) {
    std::vector<FileEntry> found;
    const auto [folder, namePattern] = splitPath(asciiLower(pattern));
    // An exact lookup, which for a folder yields its own entry without "." or "..".
    if (!hasWildcard(namePattern)) {
        if (const auto it = nodes_.find(asciiLower(pattern)); it != nodes_.end()) found.push_back(entryOf(it->second));
        return found;
    }
    // A drive root need not be stored; any other folder must exist as a folder, or the listing is
    // empty.
    const auto self = nodes_.find(folder);
    if (!isDrive(folder)) {
        if (self == nodes_.end() || !self->second.entry.isFolder) return found;
        // A folder lists itself and its parent first.
        for (const char* dots : {".", ".."})
            if (globMatch(namePattern, dots)) found.push_back(folderEntry(dots, self->second.entry.lastWriteUtc));
    }
    // The map is sorted, so every path below the folder lies in one run from lower_bound(prefix);
    // the loop ends at the first key without the prefix.
    const std::string prefix = folder + "\\";
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        const std::string_view name = std::string_view(it->first).substr(prefix.size());
        // Deeper paths hold another back-slash and are skipped: listing "c:\d\*" gives
        // "c:\d\a.txt" but not "c:\d\s\b.txt".
        if (name.find('\\') == std::string_view::npos && globMatch(namePattern, name))
            found.push_back(entryOf(it->second));
    }
    return found;
}

std::optional<FileEntry> MemoryFileSystem::findFirst(const std::string& path) {
    // Goes through find, so with a wildcard the first entry can be "." when it matches.
    auto all = find(path);
    if (all.empty()) return std::nullopt;
    return all.front();
}

const MemoryFileSystem::Node& MemoryFileSystem::readable(const std::string& path, const char* what) const {
    const auto it = nodes_.find(asciiLower(path));
    if (it == nodes_.end()) {
        const std::string folder = splitPath(asciiLower(path)).first;
        // A missing file in an existing folder or drive root is ERROR_FILE_NOT_FOUND; if the
        // folder is missing too, as with "C:\none\a", it is ERROR_PATH_NOT_FOUND.
        const bool parentThere = isDrive(folder) || nodes_.count(folder);
        throw ComError(hr::fromWin32(parentThere ? kFileNotFound : kPathNotFound), what);
    }
    if (it->second.entry.isFolder) throw ComError(hr::fromWin32(kAccessDenied), what);
    // A file known by its length alone cannot be read; this is notImpl, not a Win32 code.
    if (!it->second.content) throw ComError(hr::notImpl, "the memory machine holds no bytes of " + path);
    return it->second;
}

MemoryFileSystem::Node& MemoryFileSystem::writable(const std::string& path, const char* what) {
    const std::string folder = splitPath(asciiLower(path)).first;
    const auto parent = nodes_.find(folder);
    // Unlike put, nothing is created above: the parent must already exist as a folder.
    if (!isDrive(folder) && (parent == nodes_.end() || !parent->second.entry.isFolder))
        throw ComError(hr::fromWin32(kPathNotFound), what);
    const auto it = nodes_.find(asciiLower(path));
    if (it != nodes_.end() && it->second.entry.isFolder) throw ComError(hr::fromWin32(kAccessDenied), what);
    // The file exists, empty, from the moment it is opened for writing.
    if (it == nodes_.end()) put(path, Node{FileEntry{}, std::make_shared<std::string>()});
    // std::map keeps this reference valid across later inserts.
    return nodes_.at(asciiLower(path));
}

std::unique_ptr<MappedFile> MemoryFileSystem::mapReadOnly(const std::string& path) {
    const Node& node = readable(path, "CreateFile Failed");
    // An empty file is refused, as mapping an empty file fails on Win32.
    if (node.content->empty()) throw ComError(hr::fromWin32(kFileInvalid), "CreateFileMapping Failed");
    // The mapping gets its own copy, so later writes leave it unchanged.
    return std::make_unique<MemoryMapped>(std::make_shared<const std::string>(*node.content));
}

std::unique_ptr<InputFile> MemoryFileSystem::openRead(const std::string& path) {
    return std::make_unique<MemoryInput>(*readable(path, "CreateFile Failed").content);
}

std::unique_ptr<OutputFile> MemoryFileSystem::create(const std::string& path) {
    Node& node = writable(path, "cannot create the file");
    // A fresh string replaces the old one, so the file starts empty, and a writer opened earlier
    // writes to a string no longer in the tree.
    node.content = std::make_shared<std::string>();
    return std::make_unique<MemoryOutput>(node.content);
}

std::unique_ptr<OutputFile> MemoryFileSystem::append(const std::string& path) {
    const auto it = nodes_.find(asciiLower(path));
    // Appending needs a file held with its bytes; a missing file, a folder or a length-only entry
    // gives ERROR_FILE_NOT_FOUND and nothing is created.
    if (it == nodes_.end() || it->second.entry.isFolder || !it->second.content)
        throw ComError(hr::fromWin32(kFileNotFound), "cannot open the file");
    return std::make_unique<MemoryOutput>(it->second.content);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    const auto it = nodes_.find(asciiLower(from));
    if (it == nodes_.end() || it->second.entry.isFolder) throw ComError(hr::fromWin32(kFileNotFound), "cannot rename the file");
    // Copied before writable runs, because writable may insert a node at the destination.
    Node moved = it->second;
    // Checks the destination's folder and that it is no folder; an existing file there is
    // overwritten by the put below.
    writable(to, "cannot rename the file");
    nodes_.erase(asciiLower(from));
    put(to, std::move(moved));
}

bool MemoryFileSystem::remove(const std::string& path) {
    const auto it = nodes_.find(asciiLower(path));
    // Folders are never removed; a missing path also returns false.
    if (it == nodes_.end() || it->second.entry.isFolder) return false;
    nodes_.erase(it);
    return true;
}

}  // namespace zu
