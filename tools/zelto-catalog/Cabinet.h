#pragma once
// A Microsoft cabinet (.cab) read from memory: its file table and the bytes of one file,
// from folders stored plain or MSZIP-compressed (what gcab and makecab write). Signed
// cabinets carry reserved areas in their header, folders and blocks; they are skipped.
#include <cstdint>
#include <string>
#include <vector>

namespace zu::tool {

class Cabinet {
public:
    struct Entry {
        std::string name;
        std::uint32_t bytes = 0;
        std::uint32_t offset = 0;  // in its folder's uncompressed stream
        std::uint16_t folder = 0;
    };

    // Throws std::runtime_error when the text is no cabinet or its tables are cut short.
    explicit Cabinet(std::string bytes);

    const std::vector<Entry>& entries() const { return entries_; }
    // The most a read expands: the entry and every byte before it in its folder.
    static constexpr std::size_t kMaxExpansion = 64u * 1024 * 1024;

    // The entry's bytes. Throws std::runtime_error for an unsupported compression, a
    // damaged folder, or an entry that would expand past `maxExpansion` (the folder is
    // expanded only up to the entry's end, and no block past what it declares).
    std::string read(const Entry& entry, std::size_t maxExpansion = kMaxExpansion) const;

private:
    struct Folder {
        std::uint32_t firstBlock = 0;
        std::uint16_t blocks = 0;
        std::uint16_t compression = 0;
    };

    std::string bytes_;
    std::uint8_t blockReserve_ = 0;
    std::vector<Folder> folders_;
    std::vector<Entry> entries_;
};

}  // namespace zu::tool
