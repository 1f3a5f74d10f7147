#pragma once
// The two text tokens of catalogue texts and their values ("$PRODUCT_REGPATH",
// "$CSIDL_APPDATA"); the registry root tokens are read by inspect/RegistryLocation.h.
#include <string>

namespace zu {

class Locale;

struct PathTokens {
    std::string productRegistryPath;  // "$PRODUCT_REGPATH"
    std::string appDataFolder;        // "$CSIDL_APPDATA"

    // Replaces every "$PRODUCT_REGPATH", then every "$CSIDL_APPDATA", in place.
    void substitute(std::string& text, const Locale* locale = nullptr) const;
};

}  // namespace zu
