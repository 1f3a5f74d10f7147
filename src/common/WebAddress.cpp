/*
 * Turns address text into a WebAddress and back. Text from a page first goes through
 * canonicalWebUrl, which escapes everything outside URL syntax. parseWebAddress then refuses
 * anything still ambiguous and splits the text into scheme, user info, host, port, path, query and
 * a fragment flag. resolveReference re-parses the address it composes, so every resolved address
 * passes the same checks. defaultPort doubles as the scheme test: only schemes with a non-zero
 * default port (http, https) are accepted.
 */
#include "common/WebAddress.h"
#include "common/Text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zu {
namespace {

// Only lower-case letters are allowed because parseHost lowers the text before testing it; "_" is
// accepted besides letters, digits, "-" and ".".
bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// Accepts what may stand between the brackets of a lowered IPv6 literal: hex digits, ":" and "."
// for an embedded IPv4 tail.
bool isIpv6Char(char c) { return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == ':' || c == '.'; }

// Characters no canonical address holds and that parsers disagree on.
bool isAmbiguous(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F || c == '\\';
}

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool isTabOrLineBreak(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Bytes a URL may hold as they are: RFC 3986's unreserved and reserved characters and "%".
bool isUrlByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Space, controls, DEL and every byte above 0x7F are excluded, so a multi-byte UTF-8 letter is
    // escaped byte by byte.
    if (u <= 0x20 || u >= 0x7F) return false;
    return std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

// The scheme a text starts with ("http" in "http:…"), lower case; "" when it has none.
// A scheme is a letter, then letters, digits, "+", "-" or ".", before a ":" that comes
// ahead of any "/", "?" or "#".
std::string schemeOf(std::string_view text) {
    // The first ":" ends the candidate name; a "/", "?" or "#" before it fails the character test
    // below, so "//host:80" has no scheme.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view name = text.substr(0, colon);
    const auto isSchemeChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    };
    if (!std::isalpha(static_cast<unsigned char>(name.front())) || !std::all_of(name.begin(), name.end(), isSchemeChar))
        return {};
    // Lowered so "HTTP:" and "http:" compare equal; the length of the result is the index of the
    // colon, which parseWebAddress relies on.
    return asciiLower(name);
}

std::optional<std::string> parseHost(std::string_view text) {
    std::string host = asciiLower(text);
    // A bracketed IPv6 literal keeps its brackets and needs at least one character between them,
    // so "[]" is refused.
    if (!host.empty() && host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        if (!std::all_of(host.begin() + 1, host.end() - 1, isIpv6Char)) return std::nullopt;
        return host;
    }
    // One trailing dot is dropped: "example.com." becomes "example.com", while a lone "." becomes
    // empty and is refused below.
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) return std::nullopt;
    // Empty labels are refused: ".a" and "a..b" both fail.
    if (host.front() == '.' || host.find("..") != std::string::npos) return std::nullopt;
    return host;
}

// RFC 3986 5.2.4: "." and ".." segments of an absolute path removed.
std::string withoutDotSegments(std::string_view path) {
    std::vector<std::string_view> kept;
    // The path must start with "/"; each pass takes the text up to the next "/", or to the end, as
    // one segment.
    std::size_t at = 1;  // past the leading "/"
    bool endsInFolder = false;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, end - at);
        // Only the last segment's value survives the loop: a final "." or ".." makes the result
        // end in "/", so "/a/b/.." gives "/a/".
        endsInFolder = segment == "." || segment == "..";
        if (segment == "..") {
            // A ".." above the root is dropped, so "/../x" gives "/x".
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        // When no "/" follows, end is path.size() and this steps past the end, which stops the
        // loop; a trailing "/" yields one more, empty segment that is kept, so "/a/" stays "/a/".
        at = end + 1;
    }
    std::string out;
    for (std::string_view segment : kept) out.append("/").append(segment);
    // A path whose segments were all removed ("/." or "/..") still gives "/".
    if (out.empty() || endsInFolder) out += '/';
    return out;
}

}  // namespace

std::string WebAddress::target() const {
    // No written path means the root; a query is appended even when empty, so a bare "?" gives
    // "/?".
    std::string out = path.empty() ? std::string("/") : path;
    if (hasQuery) out.append("?").append(query);
    return out;
}

std::string WebAddress::hostName() const {
    // "[::1]" gives "::1"; other hosts come back unchanged.
    if (host.size() >= 2 && host.front() == '[') return host.substr(1, host.size() - 2);
    return host;
}

std::string WebAddress::text() const {
    std::string out = scheme + "://" + host;
    if (port != defaultPort(scheme)) out += ":" + std::to_string(port);
    return out + target();
}

std::string WebAddress::origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

std::optional<int> parsePort(std::string_view digits) {
    // Five digits at most keeps the int from overflowing (99999 at most) before the range test;
    // leading zeros are allowed, so "080" is 80.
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

std::string canonicalWebUrl(std::string_view url) {
    while (!url.empty() && isBlankOrControl(url.front())) url.remove_prefix(1);
    while (!url.empty() && isBlankOrControl(url.back())) url.remove_suffix(1);
    // Decided once, on the trimmed text, because turning back-slashes into "/" applies only to
    // http and https.
    const bool web = defaultPort(schemeOf(url)) != 0;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    bool inQuery = false;
    for (char c : url) {
        // Tabs and line breaks inside the address are removed, not escaped; other blanks and
        // controls are escaped below.
        if (isTabOrLineBreak(c)) continue;
        if (c == '?' || c == '#') inQuery = true;
        if (c == '\\' && web && !inQuery) c = '/';
        if (isUrlByte(c)) {
            out += c;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        // "%" is itself a URL byte and passes unchanged, so text that is already escaped is not
        // escaped twice; any other byte becomes "%" and two upper-case hex digits, a space giving
        // "%20".
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 0x0F];
    }
    return out;
}

std::optional<WebAddress> parseWebAddress(std::string_view url) {
    // Refuses rather than repairs: a blank, control or back-slash means the text was not made
    // canonical.
    if (std::any_of(url.begin(), url.end(), isAmbiguous)) return std::nullopt;
    WebAddress address;
    address.scheme = schemeOf(url);
    const std::size_t colon = address.scheme.size();
    // An empty or non-web scheme has default port 0 and fails before the "//" test, so "mailto:x"
    // and "http:/x" are refused.
    if (defaultPort(address.scheme) == 0 || url.substr(colon + 1, 2) != "//") return std::nullopt;

    const std::string_view afterSlashes = url.substr(colon + 3);
    const std::size_t end = std::min(afterSlashes.find_first_of("/?#"), afterSlashes.size());
    std::string_view authority = afterSlashes.substr(0, end);
    std::string_view rest = afterSlashes.substr(end);
    // User info ends at the last "@" of the authority; it is never part of the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view info = authority.substr(0, at);
        // Only the first ":" splits user from password, so a password may hold further colons;
        // with no ":" the password stays empty.
        const std::size_t split = info.find(':');
        address.user = std::string(info.substr(0, split));
        if (split != std::string_view::npos) address.password = std::string(info.substr(split + 1));
        // What remains is host and port: "u:p@h:8080" leaves "h:8080".
        authority.remove_prefix(at + 1);
    }

    std::string_view hostText = authority;
    address.port = defaultPort(address.scheme);
    const std::size_t bracket = authority.rfind(']');
    const std::size_t portColon = authority.rfind(':');
    // A ":" counts as the port separator only after any "]", so the colons inside "[::1]" are not
    // taken for one, while "[::1]:8080" gives port 8080.
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
        hostText = authority.substr(0, portColon);
        const std::string_view digits = authority.substr(portColon + 1);
        if (!digits.empty()) {
            const auto port = parsePort(digits);
            if (!port) return std::nullopt;
            address.port = *port;
        }
    }
    const auto host = parseHost(hostText);
    if (!host) return std::nullopt;
    address.host = *host;

    const std::size_t fragment = rest.find('#');
    address.hasFragment = fragment != std::string_view::npos;
    rest = rest.substr(0, fragment);
    const std::size_t question = rest.find('?');
    // The path keeps its written form; dot segments are not removed here.
    address.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos) {
        address.hasQuery = true;
        address.query = std::string(rest.substr(question + 1));
    }
    return address;
}

std::optional<WebAddress> resolveReference(const WebAddress& base, std::string_view reference) {
    // Made canonical first, so a Location holding blanks or back-slashes is judged as it would be
    // sent.
    const std::string ref = canonicalWebUrl(reference);
    // An absolute reference keeps nothing of the base, not even its user info.
    if (!schemeOf(ref).empty()) return parseWebAddress(ref);
    // A network-path reference such as "//other/x" takes only the base's scheme.
    if (ref.rfind("//", 0) == 0) return parseWebAddress(base.scheme + ":" + ref);

    WebAddress target = base;
    target.hasFragment = false;
    const std::string_view withoutFragment = std::string_view(ref).substr(0, ref.find('#'));
    if (withoutFragment.empty()) return target;  // the same address (a fragment at most)
    const std::size_t question = withoutFragment.find('?');
    const std::string_view refPath = withoutFragment.substr(0, question);
    target.hasQuery = question != std::string_view::npos;
    // A query in the reference replaces the base's, and a reference with a path but no query drops
    // the base's query.
    target.query = target.hasQuery ? std::string(withoutFragment.substr(question + 1)) : std::string();
    if (refPath.empty()) {
        if (!target.hasQuery) target.query = base.query, target.hasQuery = base.hasQuery;
        return target;
    }
    if (refPath.front() == '/') {
        target.path = withoutDotSegments(refPath);
    } else {
        // Relative to the folder of the base's path.
        const std::string basePath = base.path.empty() ? std::string("/") : base.path;
        // Everything after the base's last "/" is replaced: base "/a/b/c" with "../x" joins to
        // "/a/b/../x", which becomes "/a/x".
        target.path = withoutDotSegments(basePath.substr(0, basePath.rfind('/') + 1) + std::string(refPath));
    }
    // The reference keeps the base's authority, user info included.
    auto resolved = parseWebAddress(target.text());
    // text() leaves user info out, so the re-parse loses it and it is copied back here; the
    // re-parse also puts the composed address through every check of parseWebAddress.
    if (resolved) resolved->user = base.user, resolved->password = base.password;
    return resolved;
}

std::string percentDecoded(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = static_cast<char>(c | 0x20);  // a letter in either case
        return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands, so "%4G" and a trailing
        // "%4" stay unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            // "%41" gives "A"; i then skips past both digits.
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isFileUrl(std::string_view url) {
    constexpr std::string_view scheme = "file:";
    return url.size() >= scheme.size() && equalsIgnoreAsciiCase(url.substr(0, scheme.size()), scheme);
}

}  // namespace zu
