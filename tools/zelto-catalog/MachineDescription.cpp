#include "MachineDescription.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <stdexcept>

#include "common/ComError.h"

namespace zu::tool {

namespace {
using Json = nlohmann::ordered_json;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

[[noreturn]] void fault(const std::string& where, const std::string& what) {
    throw std::runtime_error("machine description: " + where + ": " + what);
}

std::string text(const Json& j, const char* name, const std::string& where) {
    if (!j.contains(name)) return {};
    if (!j[name].is_string()) fault(where + "." + name, "expected a text");
    return j[name].get<std::string>();
}

struct RootName {
    std::string_view prefix;
    RegistryRoot root;
};
constexpr RootName kRoots[] = {{"HKEY_LOCAL_MACHINE\\", RegistryRoot::LocalMachine},
                               {"HKLM\\", RegistryRoot::LocalMachine},
                               {"HKEY_CURRENT_USER\\", RegistryRoot::CurrentUser},
                               {"HKCU\\", RegistryRoot::CurrentUser}};

struct TypeName {
    std::string_view name;
    std::uint32_t type;
};
constexpr TypeName kTypes[] = {{"REG_SZ", 1}, {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3}, {"REG_DWORD", 4},
                               {"REG_MULTI_SZ", 7}, {"REG_QWORD", 11}};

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
        if (!v["bytes"].is_number_unsigned()) fault(where, "bytes is a whole number");
        return {name, t->type, std::string(v["bytes"].get<std::size_t>(), '\0')};
    }
    const Json& data = v.contains("data") ? v["data"] : Json("");
    return {name, t->type, data.is_string() ? data.get<std::string>() : data.dump()};
}

// "YYYY-MM-DD hh:mm:ss", local time; with a final "Z", UTC.
void readModified(const std::string& value, DescribedFile& file, const std::string& where) {
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    const bool utc = value.size() == shape.size() + 1 && value.back() == 'Z';
    bool wellFormed = value.size() == shape.size() || utc;
    for (std::size_t i = 0; wellFormed && i < shape.size(); ++i)
        wellFormed = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(value[i])) != 0 : value[i] == shape[i];
    if (!wellFormed) fault(where, "modified is written \"YYYY-MM-DD hh:mm:ss\" (Z for UTC)");
    CivilTime t;
    std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    if (utc) {
        std::optional<std::tm> tm = toBrokenDownTime(t);
        if (!tm) fault(where, "modified is out of range");
        tm->tm_isdst = 0;
        file.utc = static_cast<std::int64_t>(timegm(&*tm));
    } else {
        file.local = t;
    }
}
}  // namespace

MachineDescription parseMachineDescription(const std::string& json) {
    Json j;
    try {
        j = Json::parse(json);
    } catch (const Json::parse_error& e) {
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
    if (m.control.catalogURL.empty()) m.control.catalogURL = "http://catalog.invalid/setups";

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
        if (f.is_string() && f.get<std::string>() == "folder") {
            file.isFolder = true;
            file.bytes = 0;
        } else if (f.is_object()) {
            if (f.contains("bytes")) {
                if (!f["bytes"].is_number_unsigned()) fault(where, "bytes is a whole number");
                file.bytes = f["bytes"].get<std::uint64_t>();
            }
            const std::string modified = text(f, "modified", where);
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
            product.components[component] = comp;
        }
        m.products[code] = std::move(product);
    }
    return m;
}

// ---- registry

namespace {
class DescribedKeyHandle final : public RegistryKey {
public:
    explicit DescribedKeyHandle(const DescribedRegistry::Key& k) : key_(k) {}
    std::optional<std::uint32_t> subkeyCount() override { return static_cast<std::uint32_t>(key_.subkeys.size()); }
    std::optional<std::string> subkeyName(std::uint32_t index, std::uint32_t nameChars) override {
        if (index >= key_.subkeys.size() || key_.subkeys[index].size() + 1 > nameChars) return std::nullopt;
        return key_.subkeys[index];
    }
    std::optional<RegistryValue> value(std::uint32_t index, std::uint32_t nameChars, std::uint32_t dataBytes) override {
        if (index >= key_.values.size()) return std::nullopt;
        const RegistryValue& v = key_.values[index];
        const std::size_t stored = v.data.size() + (v.type == regSz ? 1 : 0);
        if (v.name.size() + 1 > nameChars || stored > dataBytes) return std::nullopt;
        return v;
    }

private:
    const DescribedRegistry::Key& key_;
};
}  // namespace

DescribedRegistry::DescribedRegistry(const std::vector<DescribedKey>& keys) {
    for (const DescribedKey& k : keys) {
        Key& key = this->key(k.root, k.path);
        key.values.insert(key.values.end(), k.values.begin(), k.values.end());
    }
}

DescribedRegistry::Key& DescribedRegistry::key(RegistryRoot root, const std::string& path) {
    if (const auto slash = path.rfind('\\'); slash != std::string::npos) {
        Key& parent = key(root, path.substr(0, slash));
        const std::string leaf = path.substr(slash + 1);
        const bool known = std::any_of(parent.subkeys.begin(), parent.subkeys.end(),
                                       [&](const std::string& s) { return lower(s) == lower(leaf); });
        if (!known) parent.subkeys.push_back(leaf);
    }
    return keys_[{root, lower(path)}];
}

std::unique_ptr<RegistryKey> DescribedRegistry::open(RegistryRoot root, const std::string& path) {
    const auto it = keys_.find({root, lower(path)});
    if (it == keys_.end()) return nullptr;
    return std::make_unique<DescribedKeyHandle>(it->second);
}

// ---- files

namespace {
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const auto slash = path.rfind('\\');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// "*" any run, "?" one character; both sides already lower case.
bool globMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++, mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1, n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}
}  // namespace

DescribedFileSystem::DescribedFileSystem(const std::vector<DescribedFile>& files, const LocalClock& clock) {
    for (const DescribedFile& f : files) {
        FileEntry e;
        e.isFolder = f.isFolder;
        e.size = f.isFolder ? 0 : f.bytes;
        if (!f.isFolder) {
            const auto instant = f.utc ? f.utc : clock.toInstant(f.local);
            if (!instant) throw std::runtime_error("machine description: files." + f.path + ": time out of range");
            e.lastWriteUtc = *instant;
        }
        // The folders above exist too.
        for (auto slash = f.path.find('\\'); slash != std::string::npos; slash = f.path.find('\\', slash + 1)) {
            FileEntry folder;
            folder.isFolder = true;
            add(f.path.substr(0, slash), folder);
        }
        add(f.path, e);
    }
}

void DescribedFileSystem::add(const std::string& path, FileEntry entry) {
    auto [folder, name] = splitPath(path);
    entry.name = name;
    const std::string folderKey = lower(folder), nameKey = lower(name);
    for (const Entry& known : entries_)
        if (known.folderKey == folderKey && known.nameKey == nameKey) return;
    entries_.push_back({folderKey, nameKey, entry});
}

std::vector<FileEntry> DescribedFileSystem::find(const std::string& pattern) {
    const auto [folder, name] = splitPath(lower(pattern));
    std::vector<FileEntry> found;
    for (const Entry& e : entries_)
        if (e.folderKey == folder && globMatch(name, e.nameKey)) found.push_back(e.entry);
    return found;
}

std::optional<FileEntry> DescribedFileSystem::findFirst(const std::string& path) {
    auto all = find(path);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::unique_ptr<MappedFile> DescribedFileSystem::mapReadOnly(const std::string&) {
    throw ComError(hr::notImpl, "a described machine has no file contents");
}
std::unique_ptr<InputFile> DescribedFileSystem::openRead(const std::string&) {
    throw ComError(hr::notImpl, "a described machine has no file contents");
}
std::unique_ptr<OutputFile> DescribedFileSystem::create(const std::string&) {
    throw ComError(hr::notImpl, "a described machine is read only");
}
void DescribedFileSystem::rename(const std::string&, const std::string&) {
    throw ComError(hr::notImpl, "a described machine is read only");
}
bool DescribedFileSystem::remove(const std::string&) { return false; }

// ---- installer

namespace {
constexpr int kStateUnknown = -1;                // INSTALLSTATE_UNKNOWN
constexpr std::uint32_t kUnknownProduct = 1605;  // ERROR_UNKNOWN_PRODUCT
constexpr std::uint32_t kInvalidHandle = 6;      // ERROR_INVALID_HANDLE
constexpr std::uint32_t kUnknownProperty = 1608; // ERROR_UNKNOWN_PROPERTY
constexpr std::uint32_t kNotImplemented = 120;   // ERROR_CALL_NOT_IMPLEMENTED
}  // namespace

int DescribedInstaller::queryProductState(const std::string& productCode) {
    const auto it = products_.find(productCode);
    return it == products_.end() ? kStateUnknown : it->second.state;
}

std::uint32_t DescribedInstaller::openProduct(const std::string& productCode, InstallerHandle& handle) {
    const auto it = products_.find(productCode);
    if (it == products_.end() || !it->second.name) return kUnknownProduct;
    opened_.push_back(productCode);
    handle = static_cast<InstallerHandle>(opened_.size());
    return 0;
}

std::uint32_t DescribedInstaller::getProductProperty(InstallerHandle handle, const std::string& name,
                                                     std::string& buffer, std::uint32_t& length) {
    if (handle == 0 || handle > opened_.size()) return kInvalidHandle;
    if (name != "ProductName") return kUnknownProperty;
    const std::string& value = *products_.at(opened_[handle - 1]).name;
    const std::uint32_t capacity = length;
    length = static_cast<std::uint32_t>(value.size());
    if (value.size() + 1 > capacity) return msi::errorMoreData;
    buffer = value;
    return 0;
}

int DescribedInstaller::getComponentPath(const std::string& productCode, const std::string& componentCode,
                                         std::string& path, std::uint32_t& length) {
    const auto product = products_.find(productCode);
    if (product == products_.end()) return kStateUnknown;
    const auto component = product->second.components.find(componentCode);
    if (component == product->second.components.end()) return kStateUnknown;
    path = component->second.path;
    length = static_cast<std::uint32_t>(path.size());
    return component->second.state;
}

std::uint32_t DescribedInstaller::applyPatch(const std::string&, const std::string&) { return kNotImplemented; }
std::uint32_t DescribedInstaller::installProduct(const std::string&, const std::string&) { return kNotImplemented; }

}  // namespace zu::tool
