#pragma once
// Registry locations written in catalogue texts: "$HKEY_LOCAL_MACHINE\key\value" and the like.
#include <optional>
#include <string>

#include "common/Registry.h"

namespace zu {

struct RegistryLocation {
    std::optional<RegistryRoot> root;  // none when the text names no root token
    std::string keyPath;
    std::string valueName;
};

// Splits "root\key path\value name". The root token must be the whole first segment.
RegistryLocation splitRegistryLocation(const std::string& text, bool takeRoot, bool takeValueName);

}  // namespace zu
