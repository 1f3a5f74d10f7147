#pragma once
// A setup's file name must name a file inside the download folder, never a path.
#include <array>
#include <cctype>
#include <string_view>

namespace zu {

inline bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("\\/:") == std::string_view::npos;
}

// Windows opens a device, not a file, for these names, with or without an extension.
inline bool isDeviceName(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    const auto equalsUpper = [](std::string_view text, std::string_view upper) {
        if (text.size() != upper.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
        return true;
    };
    for (std::string_view device : plain)
        if (equalsUpper(stem, device)) return true;
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
        return equalsUpper(stem.substr(0, 3), "COM") || equalsUpper(stem.substr(0, 3), "LPT");
    return false;
}

// A plain file name that Windows stores under that very name: no device name, no
// trailing dot or space (the file system drops them), no control character and none of
// the characters Windows refuses in names.
inline bool isSafeSetupFileName(std::string_view name) {
    if (!isPlainFileName(name) || isDeviceName(name)) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return name.find_first_of("<>\"|?*") == std::string_view::npos;
}

}  // namespace zu
