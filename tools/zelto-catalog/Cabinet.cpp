/*
 * Reads a cabinet held in memory. The constructor walks the header, the folder table and the file
 * table with a bounds-checked Reader, and keeps the folders and entries. read() then finds an
 * entry's folder and walks its data blocks from the folder's first block. Stored blocks are
 * copied, and MSZIP blocks are inflated through one raw-deflate zlib stream, reset for each block
 * and given the folder's earlier output as its dictionary. It stops once the folder's output
 * reaches the entry's end and cuts the entry out of it. Every failure is a std::runtime_error.
 */
#include "Cabinet.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zu::tool {

namespace {

// Header flag bits. Either set-membership flag rejects the cabinet; kReservePresent only adds the
// reserve sizes that must be skipped.
constexpr std::uint16_t kPreviousCabinet = 0x0001, kNextCabinet = 0x0002, kReservePresent = 0x0004;
// Values of the low four bits of a folder's compression field.
constexpr std::uint16_t kStored = 0, kMsZip = 1;
// The most earlier output an MSZIP block may refer back to, and so the largest dictionary handed
// to zlib.
constexpr std::size_t kMsZipWindow = 32768;
// A block never expands to more than this (MSZIP's frame; stored blocks are smaller still).
constexpr std::size_t kMaxBlockBytes = 32768;

// Little-endian fields read with bounds checks: a short file is a damaged cabinet.
class Reader {
public:
    // Holds a reference to the bytes, not a copy, so it must not outlive them. It starts at any
    // offset, including offsets read from the file itself.
    Reader(const std::string& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
    std::size_t at() const { return at_; }
    void skip(std::size_t n) {
        need(n);
        at_ += n;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
    // Little-endian: the bytes 0x01 0x02 read as 0x0201.
    std::uint16_t u16() {
        const auto* p = take(2);
        return static_cast<std::uint16_t>(byte(p[0]) | byte(p[1]) << 8);
    }
    std::uint32_t u32() {
        const auto* p = take(4);
        return byte(p[0]) | byte(p[1]) << 8 | byte(p[2]) << 16 | static_cast<std::uint32_t>(byte(p[3])) << 24;
    }
    // Reads a zero-terminated name and moves past its zero. A name with no zero before the end of
    // the bytes throws instead of running on.
    std::string text() {
        const std::size_t end = bytes_.find('\0', at_);
        if (end == std::string::npos) throw std::runtime_error("cabinet: a name runs past the end");
        std::string s = bytes_.substr(at_, end - at_);
        at_ = end + 1;
        return s;
    }
    // The pointer points into the held string and stays valid only while that string is unchanged.
    const char* take(std::size_t n) {
        need(n);
        const char* p = bytes_.data() + at_;
        at_ += n;
        return p;
    }

private:
    static std::uint32_t byte(char c) { return static_cast<unsigned char>(c); }
    void need(std::size_t n) const {
        // at_ is compared first because a Reader may start past the end, and the subtraction must
        // not wrap. Example: size 10, at 8, n 4 gives 2 < 4, so it throws.
        if (at_ > bytes_.size() || bytes_.size() - at_ < n) throw std::runtime_error("cabinet: cut short");
    }
    const std::string& bytes_;
    std::size_t at_;
};

// inflateEnd runs however read() leaves, so zlib's state is released when a block throws halfway.
struct InflateDeleter {
    void operator()(z_stream* z) const {
        inflateEnd(z);
        delete z;
    }
};

// One MSZIP block: "CK", then a deflate stream whose window starts with the folder's
// last 32 KiB so far.
void inflateBlock(z_stream& z, const char* data, std::size_t length, std::size_t expanded, std::string& out) {
    if (length < 2 || data[0] != 'C' || data[1] != 'K') throw std::runtime_error("cabinet: an MSZIP block without CK");
    // Each block is its own deflate stream, so the stream is reset but not re-created. The history
    // crosses blocks only through the dictionary.
    inflateReset(&z);
    // The first block of a folder has no output before it, so it gets no dictionary. Later blocks
    // get up to the last 32768 bytes of everything inflated so far.
    const std::size_t window = std::min(out.size(), kMsZipWindow);
    if (window > 0 &&
        inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(out.data() + out.size() - window),
                             static_cast<uInt>(window)) != Z_OK)
        throw std::runtime_error("cabinet: MSZIP window refused");
    const std::size_t before = out.size();
    // The output grows by exactly the declared size, and inflate writes straight into that new
    // tail.
    out.resize(before + expanded);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + 2));
    z.avail_in = static_cast<uInt>(length - 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = static_cast<uInt>(expanded);
    const int status = inflate(&z, Z_FINISH);
    // Success is judged by the tail being filled exactly. Z_OK and Z_BUF_ERROR pass only when
    // avail_out reached 0, so a block that yields fewer bytes than it declares throws.
    if ((status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) || z.avail_out != 0)
        throw std::runtime_error("cabinet: a damaged MSZIP block");
}

}  // namespace

Cabinet::Cabinet(std::string bytes) : bytes_(std::move(bytes)) {
    Reader header(bytes_, 0);
    if (std::string(header.take(4), 4) != "MSCF") throw std::runtime_error("not a cabinet (no MSCF signature)");
    // Skips reserved, total length and reserved (12 bytes), because nothing here needs the total
    // length.
    header.skip(12);  // reserved, total length, reserved
    const std::uint32_t fileTable = header.u32();
    header.skip(6);  // reserved, minor and major version
    const std::uint16_t folderCount = header.u16();
    const std::uint16_t fileCount = header.u16();
    const std::uint16_t flags = header.u16();
    header.skip(4);  // set id, index in the set
    std::uint8_t folderReserve = 0;
    // The three reserve sizes exist only when the flag is set. Otherwise folder and block reserves
    // stay 0 and nothing is skipped.
    if (flags & kReservePresent) {
        const std::uint16_t headerReserve = header.u16();
        folderReserve = header.u8();
        blockReserve_ = header.u8();
        header.skip(headerReserve);
    }
    if (flags & (kPreviousCabinet | kNextCabinet)) throw std::runtime_error("cabinet: part of a multi-cabinet set");
    // Folder records follow the header and its reserved area directly. Each record's own reserve
    // is skipped so the next record lines up.
    for (std::uint16_t i = 0; i < folderCount; ++i) {
        Folder folder;
        folder.firstBlock = header.u32();
        folder.blocks = header.u16();
        folder.compression = header.u16();
        header.skip(folderReserve);
        folders_.push_back(folder);
    }
    // The file table sits at an absolute offset read from the header, so a second Reader starts
    // there. A bad offset throws on the first field.
    Reader files(bytes_, fileTable);
    for (std::uint16_t i = 0; i < fileCount; ++i) {
        Entry entry;
        entry.bytes = files.u32();
        entry.offset = files.u32();
        entry.folder = files.u16();
        files.skip(6);  // date, time, attributes
        entry.name = files.text();
        entries_.push_back(std::move(entry));
    }
}

std::string Cabinet::read(const Entry& entry, std::size_t maxExpansion) const {
    if (entry.folder >= folders_.size()) throw std::runtime_error("cabinet: " + entry.name + " is in no folder");
    const Folder& folder = folders_[entry.folder];
    // The end is summed in size_t, so a 32-bit offset plus length cannot wrap.
    const std::size_t end = static_cast<std::size_t>(entry.offset) + entry.bytes;
    // A folder of 2 blocks can hold at most 65536 bytes, so an entry ending at 70000 is rejected
    // before anything is inflated.
    if (end > static_cast<std::size_t>(folder.blocks) * kMaxBlockBytes)
        throw std::runtime_error("cabinet: " + entry.name + " runs past what its folder's blocks can hold");
    if (end > maxExpansion)
        throw std::runtime_error("cabinet: " + entry.name + " would expand to " + std::to_string(end) +
                                 " bytes, more than the " + std::to_string(maxExpansion) + " read");
    // Only the low four bits name the method; the higher bits are ignored.
    const std::uint16_t compression = folder.compression & 0x000F;
    if (compression != kStored && compression != kMsZip)
        throw std::runtime_error("cabinet: " + entry.name + " is compressed with a method other than MSZIP");
    std::unique_ptr<z_stream, InflateDeleter> z(new z_stream{});
    // -MAX_WBITS selects raw deflate with no zlib header, because an MSZIP block carries only "CK"
    // before its data.
    if (inflateInit2(z.get(), -MAX_WBITS) != Z_OK) throw std::runtime_error("cabinet: zlib cannot start");
    std::string stream;
    Reader blocks(bytes_, folder.firstBlock);
    // Stops at the first block count reached or once the output covers the entry's end, so blocks
    // after the entry are never decoded.
    for (std::uint16_t i = 0; i < folder.blocks && stream.size() < end; ++i) {
        blocks.skip(4);  // checksum
        const std::uint16_t length = blocks.u16();
        const std::uint16_t expanded = blocks.u16();
        // A stored block must declare the same length before and after, and no block may claim
        // more than 32768 bytes.
        if (expanded > kMaxBlockBytes || (compression == kStored && expanded != length))
            throw std::runtime_error("cabinet: a block of " + entry.name + "'s folder declares " +
                                     std::to_string(expanded) + " bytes");
        blocks.skip(blockReserve_);
        const char* data = blocks.take(length);
        if (compression == kStored)
            stream.append(data, length);
        else
            inflateBlock(*z, data, length, expanded, stream);
    }
    // The blocks ran out before reaching the entry's end.
    if (stream.size() < end) throw std::runtime_error("cabinet: " + entry.name + " runs past its folder");
    return stream.substr(entry.offset, entry.bytes);
}

}  // namespace zu::tool
