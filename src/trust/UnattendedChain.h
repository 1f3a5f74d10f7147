#pragma once
// Whether an unattended program (a deployment tool, a scheduled task as the system account)
// may install through the chain it was given. It installs only what something
// authenticates: catalogues signed by listed keys (CatalogKeys), packages signed by a
// trusted publisher (RequireSignedPackages), or https for every catalogue and download
// address. AllowUnauthenticatedUpdates (a lab machine) lifts the rule.
#include <optional>
#include <string>
#include <vector>

#include "common/PolicyStore.h"

namespace zu {

// What is wrong with the chain and which value makes it right; none when it may install.
// `addresses` are the catalogue and download addresses the program was given.
std::optional<std::string> unauthenticatedChain(const TrustSettings& settings, const std::vector<std::string>& addresses);

}  // namespace zu
