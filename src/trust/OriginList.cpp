#include "trust/OriginList.h"

#include "common/Text.h"

namespace zu {
namespace {

constexpr std::string_view kFileScheme = "file:";
constexpr std::string_view kWildcard = "*.";

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool isFileUrl(const std::string& url) {
    return url.size() >= kFileScheme.size() && equalsIgnoreAsciiCase(url.substr(0, kFileScheme.size()), kFileScheme);
}

OriginList::OriginList(const std::vector<std::string>& entries) {
    for (std::string text : entries) {
        if (equalsIgnoreAsciiCase(text, kFileScheme)) {
            filePages_ = true;
            continue;
        }
        // An origin has no path; a single closing "/" is forgiven.
        if (!text.empty() && text.back() == '/') text.pop_back();
        bool subdomains = false;
        if (const std::size_t hostStart = text.find("://"); hostStart != std::string::npos &&
                                                           text.compare(hostStart + 3, kWildcard.size(), kWildcard) == 0) {
            subdomains = true;
            text.erase(hostStart + 3, kWildcard.size());
        }
        const auto address = parseWebAddress(text);
        if (!address || !address->path.empty() || address->hasQuery || address->hasFragment)
            continue;
        entries_.push_back({address->scheme, address->host, address->port, subdomains});
    }
}

bool OriginList::admits(const WebAddress& address) const {
    for (const Entry& entry : entries_) {
        if (entry.scheme != address.scheme || entry.port != address.port) continue;
        if (entry.subdomains ? endsWith(address.host, "." + entry.host) : address.host == entry.host) return true;
    }
    return false;
}

}  // namespace zu
