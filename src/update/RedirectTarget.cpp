/*
 * Resolves a redirect's Location against the address that answered. An absolute Location passes
 * through unchanged, and a scheme-relative one takes the base's scheme. Root-relative and relative
 * ones also take the base's host and any non-default port.
 */
#include "update/RedirectTarget.h"

#include "trust/WebAddress.h"

namespace zu {

std::string redirectTarget(const std::string& base, const std::string& location) {
    if (location.empty()) return {};
    if (location.find("://") != std::string::npos) return location;
    const auto from = parseWebAddress(base);
    if (!from) return {};
    std::string target = from->scheme;
    target += ':';
    if (location.rfind("//", 0) == 0) return target.append(location);
    target.append("//").append(from->host);
    // Only a non-default port is written, such as ":8080" for http.
    if (from->port != defaultPort(from->scheme)) target.append(":").append(std::to_string(from->port));
    if (location[0] == '/') return target.append(location);
    // Relative to the folder of the base path (its query and fragment dropped).
    const std::string path = from->rest.substr(0, from->rest.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) target.push_back('/');
    else target.append(path, 0, slash + 1);
    return target.append(location);
}

}  // namespace zu
