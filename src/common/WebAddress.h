#pragma once
// Web addresses, taken apart once. Every address the control sends a request to is first
// made canonical (the form the platform's HTTP objects send), then parsed strictly into
// parts; the transfer gate judges those parts and the transfer adapters connect to exactly
// them, so no second parser can read the address another way.
#include <optional>
#include <string>
#include <string_view>

namespace zu {

struct WebAddress {
    std::string scheme;    // "http" or "https", lower case
    std::string user;      // user info before the host, as written (percent-escaped); "" when none
    std::string password;
    std::string host;      // lower case, without a final dot; IPv6 literals keep their brackets
    int port = 0;          // explicit, or the scheme's default
    std::string path;      // from the "/" after the authority, up to "?" or "#"; "" when none was written
    std::string query;     // after "?", up to "#"
    bool hasQuery = false;
    bool hasFragment = false;  // a "#..." was written (it is never sent)

    bool secure() const { return scheme == "https"; }
    bool hasCredentials() const { return !user.empty() || !password.empty(); }
    // What the request line asks for: the path ("/" when none) and the query.
    std::string target() const;
    // The host as a connection names it: an IPv6 literal without its brackets.
    std::string hostName() const;
    // "scheme://host[:port]target": what is sent, without user info or fragment (safe to log).
    std::string text() const;
    // "scheme://host:port".
    std::string origin() const;
};

// `url` as the platform's HTTP objects send it, and so as it is judged and sent: blanks and
// controls at either end dropped, tabs and line breaks dropped, back-slashes before the
// query of an http(s) address turned into "/" (as browsers read them), and every byte
// outside the URL syntax (blanks, controls, quotes, "<>\^`{|}", bytes above 0x7F)
// percent-escaped. An address already in this form comes back unchanged.
std::string canonicalWebUrl(std::string_view url);

// Parses an http or https address strictly, as written: anything ambiguous (back-slashes,
// blanks, control characters, odd host characters, a bad port) is no address.
std::optional<WebAddress> parseWebAddress(std::string_view url);

// The address `text` names once made canonical: what every request of the control uses.
inline std::optional<WebAddress> webAddressOf(std::string_view text) { return parseWebAddress(canonicalWebUrl(text)); }

// The address a reference (a redirect's Location) names from `base`, by the standard rules
// of reference resolution: an absolute address, "//host…", "/path", "?query", or a path
// relative to the base's folder with "." and ".." segments removed. None when the result
// is not an http or https address.
std::optional<WebAddress> resolveReference(const WebAddress& base, std::string_view reference);

// True when `url` is a page opened from a file ("file:" in any case).
bool isFileUrl(std::string_view url);

// A port number as written after a host: 1 to 65535, digits only.
std::optional<int> parsePort(std::string_view digits);

// The default port of "http" (80) and "https" (443); 0 for any other scheme.
int defaultPort(std::string_view scheme);

// "%41" and the like decoded (user names and passwords written in an address).
std::string percentDecoded(std::string_view text);

}  // namespace zu
