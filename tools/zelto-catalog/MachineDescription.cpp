/*
 * Reads a JSON machine description into a MachineDescription, then builds from it an in-memory
 * machine that the evaluation can query. parseMachineDescription checks each section as it reads
 * it and throws runtime_error naming the JSON path of the first bad member; absent members keep
 * their defaults. File times stay as written in local time unless they are marked UTC.
 * buildMachine converts the local ones later through the given clock, so the time zone in force at
 * that call decides them, and it fills the registry, file and installer tables from the parsed
 * lists.
 */
#include "MachineDescription.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <stdexcept>

#include "catalog/SetupRollout.h"
#include "common/ComError.h"

namespace zu::tool {

namespace {
using Json = nlohmann::ordered_json;

[[noreturn]] void fault(const std::string& where, const std::string& what) {
    throw std::runtime_error("machine description: " + where + ": " + what);
}

// An absent member reads as empty text, so a caller that must tell absent from "" checks contains
// first; a present non-string is a fault.
std::string text(const Json& j, const char* name, const std::string& where) {
    if (!j.contains(name)) return {};
    if (!j[name].is_string()) fault(where + "." + name, "expected a text");
    return j[name].get<std::string>();
}

struct RootName {
    std::string_view prefix;
    RegistryRoot root;
};
// Each prefix includes the trailing backslash, so a key must have that separator after its root;
// the long and short names map to the same root.
constexpr RootName kRoots[] = {{"HKEY_LOCAL_MACHINE\\", RegistryRoot::LocalMachine},
                               {"HKLM\\", RegistryRoot::LocalMachine},
                               {"HKEY_CURRENT_USER\\", RegistryRoot::CurrentUser},
                               {"HKCU\\", RegistryRoot::CurrentUser}};

struct TypeName {
    std::string_view name;
    std::uint32_t type;
};
// Maps each type name to the numeric code the described registry stores; a bare JSON integer takes
// code 4, the REG_DWORD entry.
constexpr TypeName kTypes[] = {{"REG_SZ", 1}, {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3}, {"REG_DWORD", 4},
                               {"REG_MULTI_SZ", 7}, {"REG_QWORD", 11}};

// A JSON string is stored with type regSz, an integer as type 4 with its decimal text (42 gives
// "42"), and an object must name a type listed in kTypes.
RegistryValue readValue(const std::string& name, const Json& v, const std::string& where) {
    if (v.is_string()) return {name, regSz, v.get<std::string>()};
    if (v.is_number_integer()) return {name, 4, std::to_string(v.get<long long>())};
    if (!v.is_object() || !v.contains("type")) fault(where, "a value is a text, a number or {\"type\", \"data\"}");
    const std::string typeName = text(v, "type", where);
    const auto t = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeName& n) { return n.name == typeName; });
    if (t == std::end(kTypes)) fault(where, "unknown value type " + typeName);
    // Only the type and the length of such data matter to the evaluation: a snapshot
    // gives the length alone.
    if (!v.contains("data") && v.contains("bytes")) {
        // Example: {"type":"REG_BINARY","bytes":3} gives three NUL bytes of type 3.
        if (!v["bytes"].is_number_unsigned()) fault(where, "bytes is a whole number");
        return {name, t->type, std::string(v["bytes"].get<std::size_t>(), '\0')};
    }
    // Without data or bytes the value is empty; non-string data is stored as its JSON text, so
    // [1,2] becomes "[1,2]".
    const Json& data = v.contains("data") ? v["data"] : Json("");
    return {name, t->type, data.is_string() ? data.get<std::string>() : data.dump()};
}

// "YYYY-MM-DD hh:mm:ss", local time; with a final "Z", UTC.
void readModified(const std::string& value, DescribedFile& file, const std::string& where) {
    // A d marks a digit and every other character must match exactly; the text is 19 characters,
    // or 20 when it ends in Z.
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    const bool utc = value.size() == shape.size() + 1 && value.back() == 'Z';
    bool wellFormed = value.size() == shape.size() || utc;
    for (std::size_t i = 0; wellFormed && i < shape.size(); ++i)
        wellFormed = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(value[i])) != 0 : value[i] == shape[i];
    if (!wellFormed) fault(where, "modified is written \"YYYY-MM-DD hh:mm:ss\" (Z for UTC)");
    CivilTime t;
    // The shape fixes only where digits go. Values such as month 13 pass it and are left to the
    // UTC conversion below, or for local times to buildMachine's clock.
    std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    if (utc) {
        std::optional<std::tm> tm = toBrokenDownTime(t);
        if (!tm) fault(where, "modified is out of range");
        // Clearing tm_isdst and using timegm keeps UTC times independent of the zone in force.
        tm->tm_isdst = 0;
        file.utc = static_cast<std::int64_t>(timegm(&*tm));
    } else {
        // Local times are kept unconverted here; buildMachine turns them into instants.
        file.local = t;
    }
}
}  // namespace

MachineDescription parseMachineDescription(const std::string& json) {
    Json j;
    try {
        j = Json::parse(json);
    } catch (const Json::parse_error& e) {
        // A JSON syntax error is reported in the same runtime_error form as every other fault,
        // under "text".
        fault("text", e.what());
    }
    if (!j.is_object()) fault("text", "expected an object");
    MachineDescription m;
    m.timeZone = text(j, "timeZone", "machine");
    m.appData = text(j, "appData", "machine");
    if (j.contains("control")) {
        const Json& c = j["control"];
        m.control.productName = text(c, "productName", "control");
        m.control.productVersion = text(c, "productVersion", "control");
        m.control.catalogURL = text(c, "catalogURL", "control");
        m.control.uploadURL = text(c, "uploadURL", "control");
    }
    // An empty catalogURL gets a fixed address so the control has one to request;
    // evaluateOnMachine answers every request with the catalogue text, whatever the address.
    if (m.control.catalogURL.empty()) m.control.catalogURL = "http://catalog.invalid/setups";
    // Guarded by contains, so an absent installId stays unset while an empty string is kept as a
    // present, empty id.
    if (j.contains("installId")) m.installId = text(j, "installId", "machine");
    if (j.contains("now")) {
        m.now = utcInstant(text(j, "now", "machine"));
        if (!m.now) fault("machine.now", "a UTC time is written \"YYYY-MM-DDThh:mm:ssZ\"");
    }
    if (j.contains("policy")) {
        const Json& p = j["policy"];
        if (!p.is_object()) fault("policy", "expected an object");
        const Json channels = p.value("channels", Json::array());
        for (const Json& channel : channels) {
            if (!channel.is_string()) fault("policy.channels", "expected texts");
            m.channels.push_back(channel.get<std::string>());
        }
        m.updateRing = text(p, "updateRing", "policy");
        const Json pins = p.value("pins", Json::object());
        for (const auto& [product, prefix] : pins.items()) {
            if (!prefix.is_string()) fault("policy.pins." + product, "expected a text");
            m.pins[product] = prefix.get<std::string>();
        }
    }

    // Each member is bound to a name first: items() refers to the object it walks.
    const Json registry = j.value("registry", Json::object());
    for (const auto& [path, values] : registry.items()) {
        const auto root = std::find_if(std::begin(kRoots), std::end(kRoots),
                                       [&](const RootName& r) { return path.rfind(r.prefix, 0) == 0; });
        if (root == std::end(kRoots)) fault("registry." + path, "a key starts with HKEY_LOCAL_MACHINE\\ or HKEY_CURRENT_USER\\");
        DescribedKey key{root->root, path.substr(root->prefix.size()), {}};
        if (!values.is_object()) fault("registry." + path, "expected an object of values");
        for (const auto& [name, value] : values.items())
            key.values.push_back(readValue(name, value, "registry." + path + "." + name));
        m.keys.push_back(std::move(key));
    }

    const Json files = j.value("files", Json::object());
    for (const auto& [path, f] : files.items()) {
        DescribedFile file;
        file.path = path;
        const std::string where = "files." + path;
        // Only the exact string "folder" marks a folder, with zero bytes and no time; any other
        // string is a fault.
        if (f.is_string() && f.get<std::string>() == "folder") {
            file.isFolder = true;
            file.bytes = 0;
        } else if (f.is_object()) {
            if (f.contains("bytes")) {
                if (!f["bytes"].is_number_unsigned()) fault(where, "bytes is a whole number");
                file.bytes = f["bytes"].get<std::uint64_t>();
            }
            const std::string modified = text(f, "modified", where);
            // modified is required, and an empty string counts as missing.
            if (modified.empty()) fault(where, "a file needs \"modified\"");
            readModified(modified, file, where);
        } else {
            fault(where, "a file is {\"modified\", \"bytes\"} or \"folder\"");
        }
        m.files.push_back(std::move(file));
    }

    const Json products = j.value("products", Json::object());
    for (const auto& [code, p] : products.items()) {
        const std::string where = "products." + code;
        DescribedProduct product;
        if (!p.is_object()) fault(where, "expected an object");
        // A product without state keeps DescribedProduct's default.
        if (p.contains("state")) {
            if (!p["state"].is_number_integer()) fault(where, "state is a number");
            product.state = p["state"].get<int>();
        }
        if (p.contains("name")) product.name = text(p, "name", where);
        const Json components = p.value("components", Json::object());
        for (const auto& [component, c] : components.items()) {
            DescribedComponent comp;
            if (c.is_string()) {
                comp.path = c.get<std::string>();
            } else if (c.is_object()) {
                comp.path = text(c, "path", where + "." + component);
                if (c.contains("state")) comp.state = c["state"].get<int>();
            } else {
                fault(where + "." + component, "a component is a path or {\"state\", \"path\"}");
            }
            // Components are keyed by their name within the product.
            product.components[component] = comp;
        }
        m.products[code] = std::move(product);
    }
    return m;
}

// Each key is created even when it lists no values, so an empty key still exists on the machine.
std::unique_ptr<DescribedMachine> buildMachine(const MachineDescription& description, const LocalClock& clock) {
    auto machine = std::make_unique<DescribedMachine>();
    for (const DescribedKey& k : description.keys) {
        machine->registry.key(k.root, k.path);
        for (const RegistryValue& v : k.values) machine->registry.addValue(k.root, k.path, v);
    }
    for (const DescribedFile& f : description.files) {
        if (f.isFolder) {
            machine->files.addFolder(f.path);
            continue;
        }
        // A UTC time set during parsing is used directly. Otherwise the local time goes through
        // clock, and a time it cannot convert aborts the build.
        const auto instant = f.utc ? f.utc : clock.toInstant(f.local);
        if (!instant) throw std::runtime_error("machine description: files." + f.path + ": time out of range");
        machine->files.addEntry(f.path, f.bytes, *instant);
    }
    for (const auto& [code, product] : description.products) {
        machine->installer.productStates[code] = product.state;
        if (product.name) machine->installer.productNames[code] = *product.name;
        for (const auto& [component, c] : product.components)
            machine->installer.componentPaths[code + "|" + component] = {c.state, c.path};
    }
    return machine;
}

}  // namespace zu::tool
