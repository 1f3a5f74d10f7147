#pragma once
// Where the server may have files uploaded from: the keys it may name and the paths those
// keys' values may name.
#include <string_view>

namespace zu {

// The family's own registry area: a key strictly below "Software\Velmora\" (compared
// without regard to ASCII case), written plainly: no empty, "." or ".." segment. Trailing
// back-slashes name the same key (see withoutTrailingSeparators).
bool isProductUploadKey(std::string_view keyPath);

// `keyPath` without its trailing back-slashes: "Software\Velmora\Dic\" is the key
// "Software\Velmora\Dic".
std::string_view withoutTrailingSeparators(std::string_view keyPath);

// A path the file search may be given as written: an absolute path on a local drive, or a
// path relative to the current folder or drive. Never a share or a device
// ("\\server\...", "\\.\", "\\?\", "\??\"), nor an empty text.
bool isLocalFilePath(std::string_view path);

}  // namespace zu
