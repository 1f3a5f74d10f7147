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
    if (from->port != defaultPort(from->scheme)) target.append(":").append(std::to_string(from->port));
    if (location[0] == '/') return target.append(location);
    // Relative to the folder of the base path (its query and fragment dropped).
    std::string path = from->rest.substr(0, from->rest.find_first_of("?#"));
    if (path.empty()) path = "/";
    return target.append(path, 0, path.rfind('/') + 1).append(location);
}

}  // namespace zu
