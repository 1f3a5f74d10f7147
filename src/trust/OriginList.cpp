/*
 * Matches page addresses against an allow-list of origins. The constructor parses each entry once
 * into scheme, host, port and a subdomain flag, or sets the single file-pages flag; admitsPage
 * requires every address of a page to pass, sending file URLs to admitsFilePage and web addresses
 * to admits.
 */
#include "trust/OriginList.h"

#include <algorithm>

#include "common/Text.h"

namespace zu {
namespace {

constexpr std::string_view kFileScheme = "file:";
constexpr std::string_view kWildcard = "*.";

// "file:///" or "file://localhost/" before a drive ("C:" or the old "C|"), in any case: a file
// of this machine. Any other host, a share ("file:////server/share") or a path without a
// drive may name another machine's file.
bool isLocalFileUrl(std::string_view url) {
    // The two prefixes cannot both match, so the first that matches decides.
    for (std::string_view prefix : {"file:///", "file://localhost/"}) {
        if (url.size() < prefix.size() || !equalsIgnoreAsciiCase(url.substr(0, prefix.size()), prefix)) continue;
        const std::string_view path = url.substr(prefix.size());
        // OR-ing 0x20 lower-cases an ASCII letter, so "C" and "c" both pass the range check, while
        // "/" stays outside it.
        const char letter = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
        const bool drive = path.size() >= 2 && letter >= 'a' && letter <= 'z' && (path[1] == ':' || path[1] == '|');
        // The drive must end the path or be followed by a slash or backslash: a path "C:/a"
        // passes, "Cx/a" does not.
        return drive && (path.size() == 2 || path[2] == '/' || path[2] == '\\');
    }
    return false;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

OriginList::OriginList(const std::vector<std::string>& entries) {
    for (std::string text : entries) {
        // "file:" in any case sets the flag and adds no entry.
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
        // Entries with a path, query or fragment are dropped, not trimmed.
        if (!address || !address->path.empty() || address->hasQuery || address->hasFragment)
            continue;
        entries_.push_back({address->scheme, address->host, address->port, subdomains});
    }
}

bool OriginList::admitsPage(const HostPage& page) const {
    const auto& addresses = page.addresses();
    // An empty address list is refused first, since all_of holds for no addresses.
    return !addresses.empty() && std::all_of(addresses.begin(), addresses.end(), [&](const std::string& address) {
        if (isFileUrl(address)) return admitsFilePage(address);
        const auto web = parseWebAddress(address);
        return web && admits(*web);
    });
}

bool OriginList::admitsFilePage(const std::string& url) const { return filePages_ && isLocalFileUrl(url); }

bool OriginList::admits(const WebAddress& address) const {
    for (const Entry& entry : entries_) {
        // Scheme and port must match exactly, as parseWebAddress gives them.
        if (entry.scheme != address.scheme || entry.port != address.port) continue;
        // A wildcard entry with host "h" admits "x.h" but not "h", since the host must end with
        // ".h".
        if (entry.subdomains ? endsWith(address.host, "." + entry.host) : address.host == entry.host) return true;
    }
    return false;
}

}  // namespace zu
