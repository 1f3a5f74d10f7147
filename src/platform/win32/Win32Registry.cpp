#include "platform/win32/Win32Registry.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/win32/UniqueHandle.h"

namespace zu {

namespace {

// An open key, closed with the object.
class Win32Key final : public RegistryKey {
public:
    explicit Win32Key(win::UniqueKey key) : key_(std::move(key)) {}

    std::optional<std::uint32_t> subkeyCount() override {
        DWORD subkeys = 0;
        if (RegQueryInfoKeyA(key_.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        return static_cast<std::uint32_t>(subkeys);
    }

    std::optional<std::string> subkeyName(std::uint32_t index, std::uint32_t nameChars) override {
        std::string name(nameChars, '\0');
        DWORD length = nameChars;
        if (RegEnumKeyExA(key_.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        name.resize(length);
        return name;
    }

    std::optional<RegistryValue> value(std::uint32_t index, std::uint32_t nameChars,
                                       std::uint32_t dataBytes) override {
        std::string name(nameChars, '\0');
        std::vector<BYTE> data(dataBytes ? dataBytes : 1);
        DWORD nameLength = nameChars;
        DWORD dataLength = dataBytes;
        DWORD type = 0;
        if (RegEnumValueA(key_.get(), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
            ERROR_SUCCESS)
            return std::nullopt;
        RegistryValue v;
        v.name.assign(name.data(), nameLength);
        v.type = type;
        const char* bytes = reinterpret_cast<const char*>(data.data());
        if (type == REG_SZ) {
            // The text up to its terminating zero (stored data need not carry one).
            std::size_t n = 0;
            while (n < dataLength && bytes[n] != '\0') ++n;
            v.data.assign(bytes, n);
        } else {
            v.data.assign(bytes, dataLength);
        }
        return v;
    }

private:
    win::UniqueKey key_;
};

HKEY predefined(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The views a key is looked for in, in order. The 64-bit module reads what the 32-bit
// one would read on the same machine (the family's installers write the 32-bit view),
// and the 64-bit view only for a key that view does not have; a 32-bit module sees the
// 32-bit view natively. Keys Windows does not redirect are the same in both views.
#ifdef _WIN64
constexpr REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
#else
constexpr REGSAM kViews[] = {0};
#endif

}  // namespace

std::unique_ptr<RegistryKey> Win32Registry::open(RegistryRoot root, const std::string& path) {
    for (REGSAM view : kViews) {
        win::UniqueKey key;
        const LSTATUS status = RegOpenKeyExA(predefined(root), path.c_str(), 0, KEY_READ | view, key.put());
        if (status == ERROR_SUCCESS) return std::make_unique<Win32Key>(std::move(key));
        key.release();  // a failed open leaves nothing to close
        if (status != ERROR_FILE_NOT_FOUND) return nullptr;  // present but unreadable: no other view
    }
    return nullptr;
}

}  // namespace zu
