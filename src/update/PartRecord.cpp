#include "update/PartRecord.h"

#include <array>
#include <vector>

#include "common/Text.h"

namespace zu {
namespace {

constexpr std::string_view kHeading = "ZeltoUpdate part 2";
constexpr std::string_view kLegacyHeading = "ZeltoUpdate part 1";
// The lines after the heading, in this order; the legacy form ends before "sha256".
constexpr std::array<std::string_view, 5> kKeys = {"url", "validator", "total", "written", "sha256"};
constexpr std::size_t kLegacyKeys = 4;

// A decimal count without sign or blank ("-1" allowed only where `unknownAllowed`).
std::optional<std::int64_t> countOf(std::string_view text, bool unknownAllowed) {
    if (unknownAllowed && text == "-1") return -1;
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The values of a record of `heading` with the first `keys` keys, in order; none unless
// the text is exactly that many lines, each ending in a line feed, free of control
// characters.
std::optional<std::vector<std::string_view>> valuesOf(std::string_view text, std::string_view heading, std::size_t keys) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos || lines.size() == keys + 1) return std::nullopt;  // cut short, or extra lines
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() != keys + 1 || lines[0] != heading) return std::nullopt;
    std::vector<std::string_view> values;
    for (std::size_t i = 0; i < keys; ++i) {
        const std::string_view line = lines[i + 1];
        const std::string_view key = kKeys[i];
        if (line.substr(0, key.size()) != key || line.size() <= key.size() || line[key.size()] != ' ')
            return std::nullopt;
        const std::string_view value = line.substr(key.size() + 1);
        if (!isRecordValue(value)) return std::nullopt;
        values.push_back(value);
    }
    return values;
}

}  // namespace

bool isRecordValue(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::string formatPartRecord(const PartRecord& record) {
    // Neither text can hold a control character (a canonical address and a checked
    // header value); one that did gives a record that never parses: a part that is never
    // taken up, and never counted as ours.
    return std::string(kHeading) + "\nurl " + record.url + "\nvalidator " + record.validator + "\ntotal " +
           decimal(record.total) + "\nwritten " + decimal(record.written) + "\nsha256 " + record.sha256 + "\n";
}

std::optional<PartRecord> parsePartRecord(std::string_view text) {
    const auto values = valuesOf(text, kHeading, kKeys.size());
    if (!values) return std::nullopt;
    const auto total = countOf((*values)[2], true);
    const auto written = countOf((*values)[3], false);
    if ((*values)[0].empty() || !total || !written || !isLowerHexDigest((*values)[4])) return std::nullopt;
    return PartRecord{std::string((*values)[0]), std::string((*values)[1]), *total, *written,
                      std::string((*values)[4])};
}

bool isLegacyPartRecord(std::string_view text) {
    const auto values = valuesOf(text, kLegacyHeading, kLegacyKeys);
    return values && !(*values)[0].empty() && !(*values)[1].empty() && countOf((*values)[2], true) &&
           countOf((*values)[3], false);
}

}  // namespace zu
