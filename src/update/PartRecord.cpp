#include "update/PartRecord.h"

#include <array>

#include "common/Text.h"

namespace zu {
namespace {

constexpr std::string_view kHeading = "ZeltoUpdate part 1";
// The lines after the heading, in this order.
constexpr std::array<std::string_view, 4> kKeys = {"url", "validator", "total", "written"};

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

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

std::string formatPartRecord(const PartRecord& record) {
    // Neither text can hold a line break (an address and a header value); one that did
    // would give a record that never parses, which is only a download started over.
    if (hasLineBreak(record.url) || hasLineBreak(record.validator)) return std::string(kHeading) + "\n";
    return std::string(kHeading) + "\nurl " + record.url + "\nvalidator " + record.validator + "\ntotal " +
           decimal(record.total) + "\nwritten " + decimal(record.written) + "\n";
}

std::optional<PartRecord> parsePartRecord(std::string_view text) {
    std::array<std::string_view, kKeys.size() + 1> lines{};
    std::size_t count = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos || count == lines.size()) return std::nullopt;  // cut short, or extra lines
        lines[count++] = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    if (count != lines.size() || lines[0] != kHeading) return std::nullopt;
    std::array<std::string_view, kKeys.size()> values{};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const std::string_view line = lines[i + 1];
        if (line.substr(0, kKeys[i].size()) != kKeys[i] || line.size() <= kKeys[i].size() ||
            line[kKeys[i].size()] != ' ')
            return std::nullopt;
        values[i] = line.substr(kKeys[i].size() + 1);
    }
    const auto total = countOf(values[2], true);
    const auto written = countOf(values[3], false);
    if (values[0].empty() || values[1].empty() || !total || !written) return std::nullopt;
    return PartRecord{std::string(values[0]), std::string(values[1]), *total, *written};
}

}  // namespace zu
