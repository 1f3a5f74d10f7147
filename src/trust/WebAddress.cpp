/*
 * Takes http and https addresses apart strictly and rewrites raw URLs into the escaped form the
 * platform sends. parseWebAddress refuses blanks, controls and back-slashes outright, then checks
 * the scheme through defaultPort, drops credentials, splits off a port with parsePort and checks
 * the host with parseHost.
 */
#include "trust/WebAddress.h"

#include <algorithm>

namespace zu {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool isIpv6Char(char c) { return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == ':' || c == '.'; }

// Characters no honest address holds and that parsers disagree on.
bool isAmbiguous(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F || c == '\\';
}

std::optional<std::string> parseHost(std::string_view text) {
    std::string host = lowered(text);
    // A bracketed literal needs at least one character between the brackets, and only hex digits,
    // colons and dots; nothing else about it is checked.
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        if (!std::all_of(host.begin() + 1, host.end() - 1, isIpv6Char)) return std::nullopt;
        return host;
    }
    // Only one final dot is dropped, so "a.example." and "a.example" give the same host.
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) return std::nullopt;
    // Refuses an empty label at the start or in the middle, such as ".a" or "a..b".
    if (host.front() == '.' || host.find("..") != std::string::npos) return std::nullopt;
    return host;
}

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool isTabOrLineBreak(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Bytes a URL may hold as they are: RFC 3986's unreserved and reserved characters and "%".
bool isUrlByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
    return std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

// A scheme counts as web only when defaultPort knows it, so "HTTP:" counts while "ftp:" and text
// with no colon do not.
bool hasWebScheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    return colon != std::string_view::npos && defaultPort(lowered(url.substr(0, colon))) != 0;
}

}  // namespace

std::string canonicalWebUrl(std::string_view url) {
    while (!url.empty() && isBlankOrControl(url.front())) url.remove_prefix(1);
    while (!url.empty() && isBlankOrControl(url.back())) url.remove_suffix(1);
    const bool web = hasWebScheme(url);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    bool inQuery = false;
    for (char c : url) {
        if (isTabOrLineBreak(c)) continue;
        // From the first "?" or "#" on, back-slashes are escaped rather than turned into "/".
        if (c == '?' || c == '#') inQuery = true;
        if (c == '\\' && web && !inQuery) c = '/';
        // A space inside, as in "a b", becomes "a%20b", and a byte 0xE9 becomes "%E9"; "%" itself
        // passes unchanged.
        if (isUrlByte(c)) {
            out += c;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 0x0F];
    }
    return out;
}

std::optional<int> parsePort(std::string_view digits) {
    // More than five digits is refused before the loop, so the sum stays at most 99999 and cannot
    // overflow an int; "0" and "65536" then fail the range check.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

int defaultPort(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return 0;
}

std::optional<WebAddress> parseWebAddress(std::string_view url) {
    // The whole text is checked, so a back-slash even in the query refuses the address.
    if (std::any_of(url.begin(), url.end(), isAmbiguous)) return std::nullopt;
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    WebAddress address;
    address.scheme = lowered(url.substr(0, colon));
    if (defaultPort(address.scheme) == 0 || url.substr(colon + 1, 2) != "//") return std::nullopt;

    const std::string_view afterSlashes = url.substr(colon + 3);
    // The authority ends at the first "/", "?" or "#", or at the end of the text; everything from
    // there on is kept as rest.
    const std::size_t end = std::min(afterSlashes.find_first_of("/?#"), afterSlashes.size());
    std::string_view authority = afterSlashes.substr(0, end);
    address.rest = std::string(afterSlashes.substr(end));
    // Credentials before the host are never part of the origin.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view hostText = authority;
    address.port = defaultPort(address.scheme);
    const std::size_t bracket = authority.rfind(']');
    const std::size_t portColon = authority.rfind(':');
    // A colon separates a port only when it comes after any "]", so the colons of "[::1]" stay in
    // the host while "[::1]:8080" gives port 8080.
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
        hostText = authority.substr(0, portColon);
        const std::string_view digits = authority.substr(portColon + 1);
        // An empty port, as in "host:", keeps the scheme's default.
        if (!digits.empty()) {
            const auto port = parsePort(digits);
            if (!port) return std::nullopt;
            address.port = *port;
        }
    }
    const auto host = parseHost(hostText);
    if (!host) return std::nullopt;
    address.host = *host;
    return address;
}

}  // namespace zu
