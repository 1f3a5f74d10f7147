/*
 * Parses dotted product versions into up to four 16-bit fields. These fields are used both to
 * check a setup's version attribute and to compare two versions. The comparison looks at only the
 * first three fields and counts fields that are not given as zero.
 */
#include "common/ProductVersion.h"

#include <array>
#include <optional>

#include "common/ComError.h"
#include "common/XmlDom.h"

namespace zu {
namespace {

std::optional<std::array<std::uint32_t, 4>> fieldsOf(std::string_view text) {
    std::array<std::uint32_t, 4> fields{};
    std::size_t count = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view field = text.substr(0, dot);
        // A fifth field, an empty field ("2..1", a trailing dot, empty text) or more than five
        // digits is refused. Five digits at most keep value far inside uint32 before the 65535
        // check.
        if (count == fields.size() || field.empty() || field.size() > 5) return std::nullopt;
        std::uint32_t value = 0;
        for (char c : field) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (value > 65535) return std::nullopt;
        fields[count++] = value;
        if (dot == std::string_view::npos) return fields;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

bool isProductVersion(std::string_view text) { return fieldsOf(text).has_value(); }

std::string setupVersion(const XmlNode& setup) {
    std::string version = setup.getAttribute("version").value_or("");
    if (!version.empty() && !isProductVersion(version))
        throw ComError(hr::invalidArg, "setup version is not a product version");
    return version;
}

bool sameProductVersion(std::string_view reported, std::string_view expected) {
    const auto a = fieldsOf(reported);
    const auto b = fieldsOf(expected);
    return a && b && (*a)[0] == (*b)[0] && (*a)[1] == (*b)[1] && (*a)[2] == (*b)[2];
}

}  // namespace zu
