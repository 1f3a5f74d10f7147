/*
 * Byte-level text helpers: token replacement that keeps off double-byte trail bytes, decimal
 * formatting, a "%d"-style integer reader that saturates, ASCII-only case folding and comparison,
 * trailing trim and percent-encoding.
 */
#include "common/Text.h"

#include "common/Locale.h"

#include <cctype>
#include <limits>

namespace zu {

void replaceAll(std::string& text, std::string_view token, std::string_view value,
                const Locale* locale) {
    // An empty token would match at every position without advancing i, so nothing is replaced.
    if (token.empty()) return;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, token.size(), token) == 0) {
            out.append(value);
            i += token.size();
            continue;
        }
        const bool lead = locale && locale->isLeadByte(static_cast<unsigned char>(text[i]));
        // A lead byte takes its trail byte with it, so the next compare never starts
        // mid-character. A lead byte that is the text's last byte is copied alone.
        const std::size_t step = (lead && i + 1 < text.size()) ? 2 : 1;
        out.append(text, i, step);
        i += step;
    }
    // Building into a separate string means an inserted value is never scanned again, so a value
    // containing the token cannot loop.
    text = std::move(out);
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

std::int32_t leadingInt(std::string_view text, std::int32_t fallback) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // No digit after blanks and sign, as in "-" or "x1", gives the fallback.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return fallback;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping on each digit keeps value inside int64 and saturates. "99999999999" gives
        // 2147483647, and "-99999999999" gives -2147483647, never INT32_MIN.
        if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {
// Only A-Z change, so bytes of any other encoding pass through whatever the code page.
char asciiLowerOf(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLowerOf(a[i]) != asciiLowerOf(b[i])) return false;
    return true;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLowerOf(c);
    return out;
}

void trimTrailing(std::string& text, char c) {
    while (!text.empty() && text.back() == c) text.pop_back();
}

}  // namespace zu

namespace zu {

namespace {
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
}  // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // Hex digits are upper case: a space (0x20) becomes "%20", and UTF-8 "é" (0xC3 0xA9)
            // becomes "%C3%A9".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace zu
