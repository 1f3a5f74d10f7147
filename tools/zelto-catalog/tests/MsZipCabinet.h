#pragma once
// A one-folder MSZIP cabinet written the way makecab writes one, and gcab does not: each
// block's deflate stream starts from the 32 KiB before it, and header, folder and blocks
// carry reserved areas as a signed cabinet's do.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zu::tool::testing {

inline void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string msZipCabinet(const std::vector<std::pair<std::string, std::string>>& files) {
    constexpr std::uint16_t kHeaderReserve = 20;
    constexpr std::uint8_t kFolderReserve = 4, kBlockReserve = 8;
    std::string stream, table;
    for (const auto& [name, bytes] : files) {
        putLe(table, static_cast<std::uint32_t>(bytes.size()), 4);
        putLe(table, static_cast<std::uint32_t>(stream.size()), 4);
        putLe(table, 0, 2);  // folder
        putLe(table, 0, 6);  // date, time, attributes
        table += name + '\0';
        stream += bytes;
    }
    std::string blocks;
    int blockCount = 0;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    for (std::size_t at = 0; at < stream.size(); at += 32768, ++blockCount) {
        const std::size_t length = std::min<std::size_t>(32768, stream.size() - at);
        deflateReset(&z);
        const std::size_t window = std::min<std::size_t>(at, 32768);
        if (window) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(stream.data() + at - window), window);
        std::string packed(deflateBound(&z, length), '\0');
        z.next_in = reinterpret_cast<Bytef*>(stream.data() + at);
        z.avail_in = static_cast<uInt>(length);
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib");
        packed.resize(packed.size() - z.avail_out);
        putLe(blocks, 0, 4);  // checksum (0: not computed)
        putLe(blocks, static_cast<std::uint32_t>(packed.size() + 2), 2);
        putLe(blocks, static_cast<std::uint32_t>(length), 2);
        blocks += std::string(kBlockReserve, 'r') + "CK" + packed;
    }
    deflateEnd(&z);
    const std::size_t header = 36 + 4 + kHeaderReserve, folder = 8 + kFolderReserve;
    const std::size_t firstBlock = header + folder + table.size();
    std::string cab = "MSCF";
    putLe(cab, 0, 4);
    putLe(cab, static_cast<std::uint32_t>(firstBlock + blocks.size()), 4);
    putLe(cab, 0, 4);
    putLe(cab, static_cast<std::uint32_t>(header + folder), 4);  // the file table
    putLe(cab, 0, 4);
    putLe(cab, 0x0103, 2);  // version 1.3
    putLe(cab, 1, 2);       // folders
    putLe(cab, static_cast<std::uint32_t>(files.size()), 2);
    putLe(cab, 0x0004, 2);  // reserved areas present
    putLe(cab, 0, 4);       // set id, index
    putLe(cab, kHeaderReserve, 2);
    putLe(cab, kFolderReserve, 1);
    putLe(cab, kBlockReserve, 1);
    cab += std::string(kHeaderReserve, 'h');
    putLe(cab, static_cast<std::uint32_t>(firstBlock), 4);
    putLe(cab, static_cast<std::uint32_t>(blockCount), 2);
    putLe(cab, 1, 2);  // MSZIP
    cab += std::string(kFolderReserve, 'f');
    return cab + table + blocks;
}

}  // namespace zu::tool::testing
