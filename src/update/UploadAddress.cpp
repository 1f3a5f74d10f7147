/*
 * Parses an upload target and refuses one whose parsed path is empty.
 */
#include "update/UploadAddress.h"

namespace zu {

std::optional<WebAddress> uploadAddressOf(const std::string& targetUrl) {
    auto address = webAddressOf(targetUrl);
    if (!address || address->path.empty()) return std::nullopt;
    return address;
}

}  // namespace zu
