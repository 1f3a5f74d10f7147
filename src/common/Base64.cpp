/*
 * Converts between bytes and standard base64. Encoding pads with "=". Decoding accepts only the
 * one canonical text for each byte string and gives nothing for anything else.
 */
#include "common/Base64.h"

#include <cstdint>

namespace zu {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Every started group of three bytes becomes four characters. For 4 bytes that is (4+2)/3*4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The last group may hold one or two bytes. Its missing bytes enter the block as zeros.
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t block = 0;
        for (std::size_t k = 0; k < 3; ++k)
            block = block << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes fill n+1 characters, and "=" fills the rest of the four. "M" (n=1) gives "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(block >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // A length that is not a multiple of four can never be canonical.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::size_t padding = 0;
        // Padding is looked for only in the final group. An "=" anywhere else fails in valueOf.
        if (last) padding = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
        std::uint32_t block = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padded positions count as zero bits. "TQ==" gives block 19<<18 | 16<<12.
            const int v = k < 4 - padding ? valueOf(text[i + k]) : 0;
            if (v < 0) return std::nullopt;
            block = block << 6 | static_cast<std::uint32_t>(v);
        }
        // Bits that no byte uses must be zero: one text per byte string.
        if ((padding == 1 && (block & 0xFF)) || (padding == 2 && (block & 0xFFFF))) return std::nullopt;
        // Each "=" drops one output byte. "TQ==" yields the single byte 0x4D.
        for (std::size_t k = 0; k < 3 - padding; ++k) out += static_cast<char>((block >> (16 - 8 * k)) & 0xFF);
    }
    return out;
}

}  // namespace zu
