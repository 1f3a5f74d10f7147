#pragma once
// The address an upload is posted to.
#include <optional>
#include <string>

#include "common/WebAddress.h"

namespace zu {

// The http or https address an upload item's target names, made canonical and parsed as
// every address is; none when it names none, or when no "/" follows its host (such a
// file fails without any request).
std::optional<WebAddress> uploadAddressOf(const std::string& targetUrl);

}  // namespace zu
