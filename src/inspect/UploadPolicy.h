#pragma once
// Where the server may have files uploaded from: the keys it may name and the paths those
// keys' values may name.
#include <string_view>

namespace zu {

// The family's own registry area: a key strictly below "Software\Velmora\" (compared
// without regard to ASCII case), written plainly: no empty, "." or ".." segment.
bool isProductUploadKey(std::string_view keyPath);

// A path on a local drive: "X:\..." (or "X:/..."), or rooted on the current drive with a
// single leading separator. Never a share or a device ("\\server\...", "\\.\", "\\?\",
// "\??\"), nor a path relative to a current folder ("C:a", "a\b").
bool isLocalAbsolutePath(std::string_view path);

}  // namespace zu
