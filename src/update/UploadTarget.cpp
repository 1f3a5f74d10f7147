/*
 * Splits an http or https address into a secure flag, a host, an optional port and the path after
 * the host. The scheme is matched in any case.
 */
#include "update/UploadTarget.h"

#include "common/Text.h"
#include "trust/WebAddress.h"

namespace zu {
namespace {

struct Scheme {
    const char* prefix;
    bool secure;
};
constexpr Scheme kSchemes[] = {{"http://", false}, {"https://", true}};

}  // namespace

std::optional<UploadTarget> parseUploadTarget(const std::string& url) {
    for (const Scheme& scheme : kSchemes) {
        const std::string prefix = scheme.prefix;
        if (url.size() < prefix.size() || !equalsIgnoreAsciiCase(url.substr(0, prefix.size()), prefix)) continue;
        const std::size_t slash = url.find('/', prefix.size());
        if (slash == std::string::npos) return std::nullopt;
        UploadTarget target;
        target.secure = scheme.secure;
        target.path = url.substr(slash + 1);
        std::string authority = url.substr(prefix.size(), slash - prefix.size());
        if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
            const auto port = parsePort(authority.substr(colon + 1));
            // A port text that parsePort rejects makes the whole address rejected.
            if (!port) return std::nullopt;
            target.port = *port;
            authority.resize(colon);
        }
        if (authority.empty()) return std::nullopt;
        target.host = authority;
        return target;
    }
    return std::nullopt;
}

}  // namespace zu
