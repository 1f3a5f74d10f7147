/*
 * Reads the products that run updates from the registry: each subkey of kProductsKey under HKLM is
 * one product, named by the subkey, with its URLs and upload flag taken from that subkey's values.
 * A product with incomplete settings is still listed, with its problem set, so that run can report
 * it.
 */
#include "cli/ConfiguredProducts.h"

#include "common/Text.h"
#include "common/Registry.h"

namespace zu::cli {
namespace {

constexpr std::uint32_t kNameChars = 256;
constexpr std::uint32_t kDataBytes = 8192;
constexpr std::uint32_t kRegDword = 4;

ConfiguredProduct readProduct(Registry& registry, const std::string& name) {
    ConfiguredProduct product;
    product.name = name;
    const auto key = registry.open(RegistryRoot::LocalMachine, std::string(kProductsKey) + "\\" + name);
    if (!key) {
        product.problem = "its key cannot be opened";
        return product;
    }
    // Values are read by index until none is returned; names are matched ignoring ASCII case.
    for (std::uint32_t i = 0;; ++i) {
        const auto value = key->value(i, kNameChars, kDataBytes);
        if (!value) break;
        const std::string valueName = asciiLower(value->name);
        if (value->type == regSz) {
            if (valueName == "catalogurl") product.catalogUrl = value->data;
            if (valueName == "downloadurl") product.downloadUrl = value->data;
            if (valueName == "uploadurl") product.uploadUrl = value->data;
        } else if (value->type == kRegDword && valueName == "allowuploads" && value->data.size() == 4) {
            // AllowUploads counts only as a four-byte value of type kRegDword, set when any byte
            // is nonzero.
            product.allowUploads = value->data != std::string(4, '\0');
        }
    }
    // Only the first problem is kept; a key with neither URL reports only the missing CatalogURL.
    if (product.catalogUrl.empty()) product.problem = "it has no CatalogURL";
    else if (product.downloadUrl.empty()) product.problem = "it has no DownloadURL";
    else if (product.allowUploads && product.uploadUrl.empty()) product.problem = "AllowUploads is set without UploadURL";
    return product;
}

}  // namespace

std::vector<ConfiguredProduct> configuredProducts(Registry& registry) {
    std::vector<ConfiguredProduct> products;
    const auto key = registry.open(RegistryRoot::LocalMachine, kProductsKey);
    if (!key) return products;
    const auto count = key->subkeyCount();
    // An unreadable subkey count yields an empty list; an unreadable subkey name is skipped.
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        const auto name = key->subkeyName(i, kNameChars);
        if (name) products.push_back(readProduct(registry, *name));
    }
    return products;
}

}  // namespace zu::cli
