/*
 * Picks the installed version of a product by parsing the leading number of each version subkey
 * name into integer components and keeping the greatest. leadingVersion produces digit strings
 * without leading zeros, which lets compareComponent order them by length and then by text.
 * compareVersions pads the shorter list with zeros. findInstalledVersion enumerates the subkeys
 * and returns the winning name unchanged.
 */
#include "inspect/InstalledVersion.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "common/Registry.h"
#include "common/VendorKey.h"

namespace zu {

namespace {
constexpr std::uint32_t kSubkeyNameChars = 65;  // 64 characters and the terminating zero

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

int compareComponent(const std::string& a, const std::string& b) {
    // This works because components carry no leading zeros: "10" against "9" is decided by length,
    // and "12" against "19" by text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::size_t digitsEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && isDigit(text[from])) ++from;
    return from;
}

std::string withoutLeadingZeros(std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    // All zeros or no digits become "0": "007" gives "7", while "000" and "" give "0".
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// Beyond this the exponent saturates: such names compare equal among themselves.
constexpr long kMaxExponent = 128;

// The exponent "e"/"E", optional sign, digits at `at`; 0 when none follows (then the
// "e" is just text after the number).
long exponentAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return 0;
    std::size_t i = at + 1;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An exponent marker with no digit after it, as in "1e" or "1e+", counts as no exponent.
    if (i >= text.size() || !isDigit(text[i])) return 0;
    long value = 0;
    // Clamping each step keeps value from overflowing on a long digit run; "1e999" reads as
    // exponent 128.
    for (; i < text.size() && isDigit(text[i]); ++i) value = std::min(kMaxExponent, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

bool isPositive(const std::vector<std::string>& v) {
    for (const std::string& c : v)
        if (c != "0") return true;
    return false;
}
}  // namespace

std::vector<std::string> leadingVersion(std::string_view name) {
    std::size_t i = 0;
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';

    const std::size_t wholeFrom = i;
    const std::size_t wholeEnd = digitsEnd(name, i);
    std::size_t fractionFrom = wholeEnd, fractionEnd = wholeEnd;
    if (wholeEnd < name.size() && name[wholeEnd] == '.') {
        fractionFrom = wholeEnd + 1;
        fractionEnd = digitsEnd(name, fractionFrom);
    }
    // With neither whole nor fraction digits, e.g. "SP1" or "-.", the name yields an empty list.
    if (wholeEnd == wholeFrom && fractionEnd == fractionFrom) return {};  // no digit: no number

    std::vector<std::string> parts;
    // The dotted path needs a non-empty fraction and a digit right after the second dot, so "1.2."
    // falls to the number path and gives {1, 2}.
    if (fractionEnd < name.size() && name[fractionEnd] == '.' && fractionEnd > fractionFrom &&
        fractionEnd + 1 < name.size() && isDigit(name[fractionEnd + 1])) {
        // A dotted name ("1.2.10"): every component compares as an integer.
        parts = {withoutLeadingZeros(name.substr(wholeFrom, wholeEnd - wholeFrom)),
                 withoutLeadingZeros(name.substr(fractionFrom, fractionEnd - fractionFrom))};
        for (std::size_t at = fractionEnd; at + 1 < name.size() && name[at] == '.' && isDigit(name[at + 1]);) {
            const std::size_t end = digitsEnd(name, at + 1);
            parts.push_back(withoutLeadingZeros(name.substr(at + 1, end - at - 1)));
            at = end;
        }
    } else {
        // A number as "%f" reads it: the exponent moves the decimal point.
        std::string digits(name.substr(wholeFrom, wholeEnd - wholeFrom));
        const std::string fraction(name.substr(fractionFrom, fractionEnd - fractionFrom));
        const long exponent = exponentAt(name, fractionEnd);
        // point is the length of the integer part after the exponent shift. For "25e-1", 2 - 1 = 1
        // splits "25" into {2, 5}. For "1e1", 1 + 1 = 2 pads "1" to "10", and no fraction part
        // follows.
        long point = static_cast<long>(digits.size()) + exponent;
        digits += fraction;
        if (point < 0) {
            digits.insert(0, static_cast<std::size_t>(-point), '0');
            point = 0;
        } else if (point > static_cast<long>(digits.size())) {
            digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
        }
        parts.push_back(withoutLeadingZeros(digits.substr(0, static_cast<std::size_t>(point))));
        if (static_cast<std::size_t>(point) < digits.size())
            parts.push_back(withoutLeadingZeros(digits.substr(static_cast<std::size_t>(point))));
    }
    // A negative number is never a version; neither is zero (see isPositive).
    if (negative && isPositive(parts)) return {};
    return parts;
}

int compareVersions(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    static const std::string zero = "0";
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Components past the end of the shorter list compare as "0": {7} against {7, 0} gives 0,
        // and {7} against {7, 1} gives -1.
        const int c = compareComponent(i < a.size() ? a[i] : zero, i < b.size() ? b[i] : zero);
        if (c != 0) return c;
    }
    return 0;
}

std::string findInstalledVersion(Registry& registry, const std::string& productName) {
    auto key = registry.open(RegistryRoot::LocalMachine, std::string(kVendorKey) + productName);
    if (!key) return noInstalledVersion;
    const auto count = key->subkeyCount();
    if (!count) return noInstalledVersion;

    std::string result = noInstalledVersion;
    std::vector<std::string> best;  // nothing chosen yet: any positive number beats it
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto name = key->subkeyName(i, kSubkeyNameChars);
        // One unreadable name discards any best found so far and returns "0.0".
        if (!name) return noInstalledVersion;
        const auto version = leadingVersion(*name);
        // Names with no number, with zero or with a negative number are never chosen.
        if (!isPositive(version)) continue;
        // Strictly greater: of equal numbers the first enumerated stays.
        if (best.empty() || compareVersions(version, best) > 0) {
            best = version;
            // The subkey name itself is returned; e.g. "6.10 SP1" wins over "6.9" because {6, 10}
            // beats {6, 9}.
            result = *name;
        }
    }
    return result;
}

}  // namespace zu
