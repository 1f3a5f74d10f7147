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
    // The entry's bytes. Throws std::runtime_error for an unsupported compression or a
    // damaged folder.
    std::string read(const Entry& entry) const;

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
