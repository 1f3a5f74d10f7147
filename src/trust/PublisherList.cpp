/*
 * Reads TrustedPublishers entries into two lists, lower-case SHA-256 thumbprints and signer names,
 * and admits a package signature whose signer name or certificate thumbprint is listed.
 */
#include "trust/PublisherList.h"

#include <algorithm>
#include <optional>

#include "common/Text.h"

namespace zu {
namespace {

constexpr std::string_view kThumbprintPrefix = "sha256:";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// 64 hex digits in any case, ":" or blanks between them, as lower-case hex.
std::optional<std::string> thumbprintOf(std::string_view text) {
    std::string hex;
    for (char c : text) {
        // Colons and blanks are dropped anywhere, so grouped and ungrouped digits give the same
        // text; any other non-hex character rejects the entry.
        if (c == ':' || c == ' ') continue;
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f'))) return std::nullopt;
        hex += lower;
    }
    // 64 hex digits are the 32 bytes of a SHA-256.
    if (hex.size() != 64) return std::nullopt;
    return hex;
}

// The name of "CN=Name" (blanks around "=" allowed, as certificate viewers show it).
std::optional<std::string_view> commonNameEntry(std::string_view entry) {
    // A name starting "cn" without "=" after it, such as "CNet", falls back to being taken whole
    // as a bare name.
    if (!startsWithIgnoringCase(entry, "cn")) return std::nullopt;
    const std::string_view rest = trimmedBlanks(entry.substr(2));
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    return trimmedBlanks(rest.substr(1));
}

}  // namespace

PublisherList::PublisherList(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        // A "sha256:" entry never becomes a name, even when its digits are malformed and it is
        // dropped.
        if (startsWithIgnoringCase(entry, kThumbprintPrefix)) {
            if (auto thumbprint = thumbprintOf(std::string_view(entry).substr(kThumbprintPrefix.size())))
                thumbprints_.push_back(*thumbprint);
            continue;
        }
        // "CN = Example Signer" yields "Example Signer"; a name that trims to nothing, such as
        // "CN=", is skipped.
        const std::string_view name = commonNameEntry(entry).value_or(entry);
        if (!name.empty()) names_.emplace_back(name);
    }
}

bool PublisherList::admits(const PackageSignature& signature) const {
    const std::string& cn = signature.signer;
    // A CN holding a NUL byte is not matched against names, though its thumbprint still may be.
    const bool oneExactName = !cn.empty() && cn.find('\0') == std::string::npos;
    const auto named = [&](const std::string& name) { return equalsIgnoreAsciiCase(name, cn); };
    // Thumbprints are compared exactly against the lower-case stored form.
    return (oneExactName && std::any_of(names_.begin(), names_.end(), named)) ||
           (!signature.thumbprint.empty() &&
            std::find(thumbprints_.begin(), thumbprints_.end(), signature.thumbprint) != thumbprints_.end());
}

}  // namespace zu
