/*
 * Converts a byte string to UTF-8 by charset name. The Western single-byte names go through a
 * windows-1252 table, the UTF-16 names go through a surrogate-pairing decoder, and any other name
 * returns the bytes unchanged. Both decoders build their output through appendUtf8.
 */
#include "platform/portable/CharsetDecoding.h"

#include <algorithm>
#include <array>

namespace zu {
namespace {

// windows-1252 bytes 0x80..0x9F; the rest of the range is ISO-8859-1 (same code point).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view kWesternSingleByte[] = {"iso-8859-1", "iso8859-1", "latin1",       "l1",
                                                    "windows-1252", "cp1252",  "x-cp1252", "us-ascii"};

// Emits 1 to 4 bytes depending on range. U+20AC, for instance, takes the three-byte branch and
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string fromCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Only 0x80..0x9F differ from ISO-8859-1 and go through the table; every other byte is its own
    // code point.
    for (unsigned char c : bytes) appendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    char32_t high = 0;
    // Reads whole two-byte units only, so a trailing odd byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        const char32_t unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
        if (unit >= 0xD800 && unit < 0xDC00) {
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            // A low surrogate after a high one combines with it: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600. A low surrogate on its own becomes U+FFFD.
            appendUtf8(out, high ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
            high = 0;
            continue;
        }
        appendUtf8(out, unit);
        high = 0;
    }
    return out;
}

}  // namespace

std::string decodeToUtf8(std::string_view bytes, std::string_view charset) {
    if (std::find(std::begin(kWesternSingleByte), std::end(kWesternSingleByte), charset) != std::end(kWesternSingleByte))
        return fromCp1252(bytes);
    // Names are compared exactly, so the caller must pass them in lower case. Plain utf-16 is read
    // little-endian.
    if (charset == "utf-16le" || charset == "utf-16") return fromUtf16(bytes, false);
    if (charset == "utf-16be") return fromUtf16(bytes, true);
    return std::string(bytes);
}

}  // namespace zu
