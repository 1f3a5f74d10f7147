#pragma once
// A setup's file name must name a file inside the download folder, never a path, a
// device or a name Windows would silently change.
#include <string_view>

namespace zu {

namespace detail {

// Characters no plain file name holds: separators, the drive colon, the wildcards and
// quoting of the file search, and every control character.
constexpr std::string_view kRefusedCharacters = "\\/:*?\"<>|";

// Names the system takes as devices, whatever the case and whatever extension follows: the
// classic ones and the console's input and output.
constexpr std::string_view kDeviceNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",   "COM8",
    "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$",
};

constexpr bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The system also takes COM and LPT followed by a superscript one, two or three as devices:
// the digits as the ANSI code page (1252) writes them, and as UTF-8 does.
constexpr std::string_view kSuperscriptPorts[] = {"COM", "LPT"};
constexpr std::string_view kSuperscriptDigits[] = {"\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

constexpr bool namesDevice(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);  // "NUL .txt" is NUL too
    for (std::string_view device : kDeviceNames)
        if (sameIgnoringAsciiCase(base, device)) return true;
    for (std::string_view port : kSuperscriptPorts) {
        if (base.size() <= port.size() || !sameIgnoringAsciiCase(base.substr(0, port.size()), port)) continue;
        for (std::string_view digit : kSuperscriptDigits)
            if (base.substr(port.size()) == digit) return true;
    }
    return false;
}

}  // namespace detail

constexpr bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Windows drops a trailing dot or space, so the file made would not be the one named.
    if (name.back() == '.' || name.back() == ' ') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || detail::kRefusedCharacters.find(c) != std::string_view::npos)
            return false;
    return !detail::namesDevice(name);
}

}  // namespace zu
