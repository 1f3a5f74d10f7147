/*
 * Serialises a MachineDescription to indented JSON through nlohmann's ordered_json, which keeps
 * members in the order they are added, so registry keys and files appear in the record's order.
 * Every text of the machine passes through the caller's toUtf8. A registry value becomes a text, a
 * number or a type-and-length object, and file times become UTC text through utcText.
 */
#include "MachineWriter.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string_view>

namespace zu::tool {

namespace {
using Json = nlohmann::ordered_json;

constexpr std::uint32_t kRegDword = 4;

struct TypeName {
    std::uint32_t type;
    std::string_view name;
};
// Any other type reads like REG_BINARY to the evaluation: not a REG_SZ.
constexpr TypeName kTypeNames[] = {{2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"}, {4, "REG_DWORD"},
                                   {7, "REG_MULTI_SZ"},  {11, "REG_QWORD"}};

// An unlisted type, REG_SZ included, falls back to "REG_BINARY"; valueJson handles REG_SZ before
// it gets here.
std::string_view typeName(std::uint32_t type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return "REG_BINARY";
}

const char* rootName(RegistryRoot root) {
    // Every root other than CurrentUser is written as LocalMachine.
    return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\";
}

Json valueJson(const RegistryValue& v, const std::function<std::string(const std::string&)>& toUtf8) {
    if (v.type == regSz) return toUtf8(v.data);
    // A REG_DWORD of any other length falls through to the type-and-length form.
    if (v.type == kRegDword && v.data.size() == 4) {
        std::uint32_t n = 0;
        // Little-endian: the loop starts at byte 3 as the most significant, so bytes 01 02 00 00
        // give 0x0201, or 513.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
        return n;
    }
    return Json{{"type", typeName(v.type)}, {"bytes", v.data.size()}};
}
}  // namespace

std::string utcText(std::int64_t instant) {
    // Days to a civil date (H. Hinnant's algorithm); no time zone is involved.
    const std::int64_t days = instant >= 0 ? instant / 86400 : (instant - 86399) / 86400;
    const std::int64_t secs = instant - days * 86400;
    // Example: 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1, month
    // 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    return text;
}

std::string writeMachineDescription(const MachineDescription& m,
                                    const std::function<std::string(const std::string&)>& toUtf8) {
    Json j = Json::object();
    // An empty zone is left out, which the reader takes as the tool's own.
    if (!m.timeZone.empty()) j["timeZone"] = m.timeZone;
    j["appData"] = toUtf8(m.appData);
    j["control"] = Json{{"productName", toUtf8(m.control.productName)},
                        {"productVersion", toUtf8(m.control.productVersion)},
                        {"catalogURL", toUtf8(m.control.catalogURL)},
                        {"uploadURL", toUtf8(m.control.uploadURL)}};

    Json registry = Json::object();
    for (const DescribedKey& key : m.keys) {
        Json values = Json::object();
        for (const RegistryValue& v : key.values) values[toUtf8(v.name)] = valueJson(v, toUtf8);
        // Assigning by name means a repeated value name within a key keeps only the last value.
        registry[rootName(key.root) + toUtf8(key.path)] = std::move(values);
    }
    j["registry"] = std::move(registry);

    Json files = Json::object();
    for (const DescribedFile& f : m.files) {
        if (f.isFolder)
            files[toUtf8(f.path)] = "folder";
        else
            files[toUtf8(f.path)] = Json{{"modified", utcText(f.utc.value_or(0))}, {"bytes", f.bytes}};
    }
    j["files"] = std::move(files);

    Json products = Json::object();
    // Products come from a std::map, so they are written sorted by code rather than in recorded
    // order.
    for (const auto& [code, p] : m.products) {
        Json product{{"state", p.state}};
        if (p.name) product["name"] = toUtf8(*p.name);
        Json components = Json::object();
        for (const auto& [component, c] : p.components)
            components[toUtf8(component)] = Json{{"state", c.state}, {"path", toUtf8(c.path)}};
        // A product without components gets no "components" member.
        if (!components.empty()) product["components"] = std::move(components);
        products[toUtf8(code)] = std::move(product);
    }
    j["products"] = std::move(products);
    // Two-space indentation and a final newline.
    return j.dump(2) + "\n";
}

}  // namespace zu::tool
