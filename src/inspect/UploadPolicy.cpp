#include "inspect/UploadPolicy.h"

#include "common/Text.h"
#include "common/VendorKey.h"

namespace zu {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string_view withoutTrailingSeparators(std::string_view keyPath) {
    while (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
    return keyPath;
}

bool isProductUploadKey(std::string_view keyPath) {
    keyPath = withoutTrailingSeparators(keyPath);
    // Equal length is refused too, so the vendor key alone never passes; only a longer key with
    // the same prefix, compared case-insensitively, goes on.
    if (keyPath.size() <= kVendorKey.size() ||
        !equalsIgnoreAsciiCase(keyPath.substr(0, kVendorKey.size()), kVendorKey))
        return false;
    // The scan starts at 0, so the prefix's segments are checked as well; "a\\b" yields an empty
    // segment and is refused.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = keyPath.find('\\', start);
        const std::string_view segment = keyPath.substr(start, end == std::string_view::npos ? end : end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

bool isLocalFilePath(std::string_view path) {
    if (path.empty()) return false;
    // "\??\" is the native form of a device path; two separators begin a share or a device.
    if (path.size() >= 4 && isSeparator(path[0]) && path[1] == '?' && path[2] == '?' && isSeparator(path[3]))
        return false;
    // "\\server\x" and "//./c" fail here; "C:\x", "dir\x" and "\x" pass.
    return !(path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
}

}  // namespace zu
