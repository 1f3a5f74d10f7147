/*
 * Reads and writes a part's record file through FileSystem. Reading caps the size and turns a
 * failed open into none; writing formats the whole record, then replaces the file.
 */
#include "update/PartRecordFile.h"

#include "common/ComError.h"
#include "common/FileSystem.h"

namespace zu {

std::optional<std::string> readPartRecord(FileSystem& files, const std::string& path) {
    std::unique_ptr<InputFile> file;
    try {
        file = files.openRead(path);
    } catch (const ComError&) {
        return std::nullopt;
    }
    constexpr std::uint64_t kLargest = 8 * 1024;
    if (file->size() > kLargest) return std::string();
    std::string text(static_cast<std::size_t>(file->size()), '\0');
    std::size_t got = 0;
    // Reads until the buffer is full or a read returns 0. A short read keeps only the bytes
    // actually got.
    for (std::size_t n; got < text.size() && (n = file->read(text.data() + got, text.size() - got)) > 0;) got += n;
    text.resize(got);
    return text;
}

void writePartRecord(FileSystem& files, const std::string& path, const PartRecord& record) {
    const std::string text = formatPartRecord(record);
    auto file = files.create(path);
    file->write(text.data(), text.size());
    file->close();
}

}  // namespace zu
