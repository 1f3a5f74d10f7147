#pragma once
// A registry held in memory, answering as the Win32 adapter does: keys found without
// regard to ASCII case, and the caller's buffer limits applied to names and stored bytes
// (a REG_SZ text's terminating zero included when it was stored). Subkeys and values are
// enumerated in the order they were added (Windows keeps subkeys sorted: add them so
// where the order matters).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Registry.h"

namespace zu {

class MemoryRegistry final : public Registry {
public:
    struct StoredValue {
        std::string name;
        std::uint32_t type = 0;
        std::string bytes;  // as stored: a REG_SZ text with its zero, unless stored without
    };
    struct Key {
        std::vector<std::string> subkeys;  // in enumeration order
        std::vector<StoredValue> values;   // in enumeration order
        bool infoFails = false;            // RegQueryInfoKey fails
    };

    // Adds (or returns) a key; its parent keys get it as a subkey.
    Key& key(RegistryRoot root, const std::string& path);
    // A REG_SZ text, stored with its terminating zero.
    void addString(RegistryRoot root, const std::string& path, const std::string& name, const std::string& data);
    // A value as the adapters return it (a REG_SZ text stored with its zero).
    void addValue(RegistryRoot root, const std::string& path, RegistryValue value);
    // A value of any type stored byte for byte (a REG_SZ text without its zero included).
    void addStored(RegistryRoot root, const std::string& path, StoredValue value);

    std::unique_ptr<RegistryKey> open(RegistryRoot root, const std::string& path) override;

    std::vector<std::string> opened;  // "HKLM\path" of every open asked for

private:
    std::map<std::pair<RegistryRoot, std::string>, Key> keys_;
};

}  // namespace zu
