/*
 * Stores keys in one map by root and lower-case path, each with its subkey names and values in the
 * order added. key() creates a key together with its ancestors and records each leaf name once in
 * its parent's list. open returns a MemoryKey that refers to the stored key and enumerates it by
 * index within the buffer limits the caller gives. String values are stored with their terminating
 * zero, so the data buffer must hold the zero too.
 */
#include "platform/memory/MemoryRegistry.h"

#include <algorithm>

#include "common/Text.h"

namespace zu {

namespace {

class MemoryKey final : public RegistryKey {
public:
    explicit MemoryKey(const MemoryRegistry::Key& k) : key_(k) {}
    std::optional<std::uint32_t> subkeyCount() override {
        if (key_.infoFails) return std::nullopt;
        return static_cast<std::uint32_t>(key_.subkeys.size());
    }
    std::optional<std::string> subkeyName(std::uint32_t index, std::uint32_t nameChars) override {
        if (index >= key_.subkeys.size()) return std::nullopt;
        const std::string& name = key_.subkeys[index];
        // The name needs room for its zero: 255 characters fit 256.
        if (name.size() + 1 > nameChars) return std::nullopt;  // ERROR_MORE_DATA
        return name;
    }
    std::optional<RegistryValue> value(std::uint32_t index, std::uint32_t nameChars,
                                       std::uint32_t dataBytes) override {
        if (index >= key_.values.size()) return std::nullopt;
        const MemoryRegistry::StoredValue& v = key_.values[index];
        // A too-long name or oversized data gives nullopt, as the end of the values does. Data
        // includes the stored zero: with 256 bytes, a 255-character REG_SZ fits and a
        // 256-character one does not.
        if (v.name.size() + 1 > nameChars || v.bytes.size() > dataBytes) return std::nullopt;
        // A REG_SZ text is read up to its zero; other types come back byte for byte.
        const std::string data = v.type == regSz ? v.bytes.substr(0, v.bytes.find('\0')) : v.bytes;
        return RegistryValue{v.name, v.type, data};
    }

private:
    // Refers to the stored key, which std::map keeps in place across inserts.
    const MemoryRegistry::Key& key_;
};

}  // namespace

MemoryRegistry::Key& MemoryRegistry::key(RegistryRoot root, const std::string& path) {
    if (const auto slash = path.rfind('\\'); slash != std::string::npos) {
        // Recursion creates the ancestors first, ending at a path with no back-slash.
        Key& parent = key(root, path.substr(0, slash));
        const std::string leaf = path.substr(slash + 1);
        const bool known = std::any_of(parent.subkeys.begin(), parent.subkeys.end(),
                                       [&](const std::string& s) { return asciiLower(s) == asciiLower(leaf); });
        if (!known) parent.subkeys.push_back(leaf);
    }
    // operator[] creates the key when it is missing.
    return keys_[{root, asciiLower(path)}];
}

void MemoryRegistry::addString(RegistryRoot root, const std::string& path, const std::string& name,
                               const std::string& data) {
    addValue(root, path, RegistryValue{name, regSz, data});
}

void MemoryRegistry::addValue(RegistryRoot root, const std::string& path, RegistryValue value) {
    if (value.type == regSz) value.data.push_back('\0');
    addStored(root, path, StoredValue{std::move(value.name), value.type, std::move(value.data)});
}

void MemoryRegistry::addStored(RegistryRoot root, const std::string& path, StoredValue value) {
    key(root, path).values.push_back(std::move(value));
}

std::unique_ptr<RegistryKey> MemoryRegistry::open(RegistryRoot root, const std::string& path) {
    // Every open is recorded, failed ones included.
    opened.push_back((root == RegistryRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + path);
    const auto it = keys_.find({root, asciiLower(path)});
    if (it == keys_.end()) return nullptr;
    return std::make_unique<MemoryKey>(it->second);
}

}  // namespace zu
