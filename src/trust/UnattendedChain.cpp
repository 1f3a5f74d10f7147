/*
 * Checks the given addresses against the machine's settings and returns a message naming the first
 * one that is not https, unless a setting already authenticates or permits the install.
 */
#include "trust/UnattendedChain.h"

#include "common/WebAddress.h"

namespace zu {

std::optional<std::string> unauthenticatedChain(const TrustSettings& settings, const std::vector<std::string>& addresses) {
    if (settings.allowUnauthenticatedUpdates || settings.catalogKeys || settings.requireSignedPackages) return std::nullopt;
    for (const std::string& address : addresses) {
        // Empty entries are skipped, while an address that does not parse is refused like an http
        // one.
        if (address.empty()) continue;
        const std::optional<WebAddress> parsed = webAddressOf(address);
        if (parsed && parsed->secure()) continue;
        return address + " is not an https address and nothing on this machine authenticates what it serves: list "
                         "the vendor's catalogue keys in CatalogKeys, or set RequireSignedPackages=1, under "
                         "HKLM\\Software\\Velmora\\ZeltoUpdate (or use https addresses; AllowUnauthenticatedUpdates=1 "
                         "installs anyway, for a lab)";
    }
    return std::nullopt;
}

}  // namespace zu
