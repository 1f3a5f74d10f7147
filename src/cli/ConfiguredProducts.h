#pragma once
// The products a machine's deployment configured for unattended updates: one subkey of
// HKLM\Software\Velmora\ZeltoUpdate\Products per product, named after it, holding
// CatalogURL, DownloadURL, optional UploadURL and optional DWORD AllowUploads.
#include <string>
#include <vector>

namespace zu {
class Registry;
}

namespace zu::cli {

inline constexpr const char* kProductsKey = "Software\\Velmora\\ZeltoUpdate\\Products";

struct ConfiguredProduct {
    std::string name;
    std::string catalogUrl;
    std::string downloadUrl;
    std::string uploadUrl;
    bool allowUploads = false;
    // What is wrong with the entry ("" when it can be updated).
    std::string problem;

    bool operator==(const ConfiguredProduct&) const = default;
};

// In the order the registry lists the subkeys.
std::vector<ConfiguredProduct> configuredProducts(Registry& registry);

}  // namespace zu::cli
