#pragma once
// Addresses cross from wide text to the core as ASCII: anything beyond ASCII is sent as
// its UTF-8 bytes, percent-encoded, the way a browser puts it on the wire. A lossy
// conversion through the ANSI code page could turn a character into "?", "/" or "@"
// and give the address another host than the one the browser shows.
#include <windows.h>

#include <string>

namespace zu::win {

inline std::string asciiAddress(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "%";  // not even valid UTF-16: no address at all
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                        nullptr, nullptr);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace zu::win
