#pragma once
// An http or https address taken apart the way a browser would, strictly: anything
// ambiguous (back-slashes, blanks, control characters, odd host characters) is no address.
#include <optional>
#include <string>
#include <string_view>

namespace zu {

struct WebAddress {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case, without a final dot; IPv6 literals keep their brackets
    int port = 0;        // explicit, or the scheme's default
    std::string rest;    // path, query and fragment, from the first "/", "?" or "#"

    bool secure() const { return scheme == "https"; }
};

std::optional<WebAddress> parseWebAddress(std::string_view url);

// `url` as the platform's HTTP objects send it, and so as it is judged and sent: blanks and
// controls at either end dropped, tabs and line breaks dropped, back-slashes before the
// query of an http(s) address turned into "/" (as browsers read them), and every byte
// outside the URL syntax (blanks, controls, quotes, "<>\^`{|}", bytes above 0x7F)
// percent-escaped. An address already in this form comes back unchanged.
std::string canonicalWebUrl(std::string_view url);

// A port number as written after a host: 1 to 65535, digits only.
std::optional<int> parsePort(std::string_view digits);

// The default port of "http" (80) and "https" (443); 0 for any other scheme.
int defaultPort(std::string_view scheme);

}  // namespace zu
