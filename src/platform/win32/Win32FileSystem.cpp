/*
 * Implements the file-system port with kernel32's ANSI calls. Directory searches become FileEntry
 * values, and a file opens as a read-only mapping, a sequential reader or an exclusive writer.
 * Each returned object takes over its kernel handles as win::Handle members, so they close when
 * the caller's unique_ptr destroys it. Open and I/O failures throw through win::throwLastError,
 * while find, findFirst and remove report failure as an empty or false result.
 */
#include "platform/win32/Win32FileSystem.h"

#include <algorithm>

#include "platform/win32/ComSupport.h"
#include "platform/win32/UniqueHandle.h"

namespace zu {

namespace {

constexpr std::size_t kMaxPath = 259;  // longer paths are never found (MAX_PATH - 1)

FileEntry toEntry(const WIN32_FIND_DATAA& d) {
    FileEntry e;
    e.name = d.cFileName;
    e.isFolder = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Folders report size 0. A file joins the two 32-bit halves, so 1 high and 16 low is
    // 4,294,967,312 bytes.
    e.size = e.isFolder ? 0 : (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    e.lastWriteUtc = fileTimeToUnixSeconds(d.ftLastWriteTime.dwHighDateTime, d.ftLastWriteTime.dwLowDateTime);
    return e;
}

class Win32MappedFile final : public MappedFile {
public:
    Win32MappedFile(win::Handle file, win::Handle mapping, const void* view, std::uint64_t size)
        : file_(std::move(file)), mapping_(std::move(mapping)), view_(view), size_(size) {}
    // The view is unmapped in the body, before the members close mapping_ and then file_ in
    // reverse order of declaration.
    ~Win32MappedFile() override { UnmapViewOfFile(view_); }
    const std::byte* data() const override { return static_cast<const std::byte*>(view_); }
    std::uint64_t size() const override { return size_; }

private:
    win::Handle file_;
    win::Handle mapping_;
    const void* view_;
    std::uint64_t size_;
};

class Win32InputFile final : public InputFile {
public:
    Win32InputFile(win::Handle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read(void* buffer, std::size_t max) override {
        DWORD got = 0;
        // ReadFile takes a DWORD count, so a request is capped at 1 GiB. Callers may get fewer
        // bytes than they asked for, and 0 at the end of the file.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(max, 1u << 30));
        if (!ReadFile(file_.get(), buffer, ask, &got, nullptr)) win::throwLastError("ReadFile Failed");
        return got;
    }
    void rewind() override {
        LARGE_INTEGER start = {};
        if (!SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN)) win::throwLastError("SetFilePointer Failed");
    }

private:
    win::Handle file_;
    std::uint64_t size_;
};

class Win32OutputFile final : public OutputFile {
public:
    explicit Win32OutputFile(win::Handle file) : file_(std::move(file)) {}
    void write(const void* bytes, std::size_t count) override {
        // After close the handle is empty, so a later write throws instead of reaching WriteFile.
        if (!file_.valid()) throw ComError(hr::fromWin32(ERROR_INVALID_HANDLE), "write to a closed file");
        DWORD written = 0;
        // A short write counts as a failure, just as a failed call does.
        if (!WriteFile(file_.get(), bytes, static_cast<DWORD>(count), &written, nullptr) || written != count)
            win::throwLastError("WriteFile failed");
    }
    // Closing twice is harmless: reset on an empty handle closes nothing.
    void close() override { file_.reset(); }

private:
    win::Handle file_;
};

}  // namespace

std::int64_t fileTimeToUnixSeconds(std::uint32_t high, std::uint32_t low) {
    // Unsigned: every FILETIME, the high bit set included, has a value here.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(high) << 32) | low;
    constexpr std::uint64_t kEpochDelta = 116444736000000000ULL;
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    if (ticks >= kEpochDelta) return static_cast<std::int64_t>((ticks - kEpochDelta) / kTicksPerSecond);
    // Before 1970 the division rounds towards the past. One tick before the epoch gives -(1 +
    // 9,999,999) / 10,000,000 = -1, and 15,000,000 ticks after it gives 1.
    return -static_cast<std::int64_t>((kEpochDelta - ticks + kTicksPerSecond - 1) / kTicksPerSecond);
}

std::vector<FileEntry> Win32FileSystem::find(const std::string& pattern) {
    std::vector<FileEntry> out;
    // A pattern longer than the limit yields no entries without calling the system.
    if (pattern.size() > kMaxPath) return out;
    WIN32_FIND_DATAA data;
    const win::UniqueFind h(FindFirstFileA(pattern.c_str(), &data));
    if (!h.valid()) return out;
    // The first match comes from FindFirstFileA itself, so the loop tests only after adding it.
    // Entries keep the order the system returns and are not filtered.
    do {
        out.push_back(toEntry(data));
    } while (FindNextFileA(h.get(), &data));
    return out;
}

std::optional<FileEntry> Win32FileSystem::findFirst(const std::string& path) {
    if (path.size() > kMaxPath) return std::nullopt;
    WIN32_FIND_DATAA data;
    const win::UniqueFind h(FindFirstFileA(path.c_str(), &data));
    if (!h.valid()) return std::nullopt;
    return toEntry(data);
}

std::unique_ptr<MappedFile> Win32FileSystem::mapReadOnly(const std::string& path) {
    win::Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) win::throwLastError("CreateFile Failed");
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) win::throwLastError("CreateFile Failed");
    // The size the view covers is the low 32 bits of the length.
    const std::uint64_t size = info.nFileSizeLow;
    // A file of length 0 cannot be mapped, so an empty file throws here rather than giving an
    // empty view.
    win::Handle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, info.nFileSizeLow, nullptr));
    if (!mapping.get()) win::throwLastError("CreateFileMapping Failed");
    // Length 0 maps the whole mapping object, which matches size.
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (!view) win::throwLastError("MapViewOfFile Failed");
    return std::make_unique<Win32MappedFile>(std::move(file), std::move(mapping), view, size);
}

std::unique_ptr<InputFile> Win32FileSystem::openRead(const std::string& path) {
    win::Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) win::throwLastError("CreateFile Failed");
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size)) win::throwLastError("CreateFile Failed");
    return std::make_unique<Win32InputFile>(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

std::unique_ptr<OutputFile> Win32FileSystem::create(const std::string& path) {
    win::Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) win::throwLastError("cannot create the file");
    return std::make_unique<Win32OutputFile>(std::move(file));
}

std::unique_ptr<OutputFile> Win32FileSystem::append(const std::string& path) {
    // Like create: nobody else may open the file while it is written.
    win::Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) win::throwLastError("cannot open the file");
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(file.get(), none, nullptr, FILE_END)) win::throwLastError("SetFilePointer Failed");
    return std::make_unique<Win32OutputFile>(std::move(file));
}

void Win32FileSystem::rename(const std::string& from, const std::string& to) {
    // An existing target is replaced; failure throws.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) win::throwLastError("cannot rename the file");
}

// A failure, a missing file included, is reported only by the return value.
bool Win32FileSystem::remove(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

}  // namespace zu
