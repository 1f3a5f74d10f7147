/*
 * Win32 makers for the shared contract tests. One maker gives a registry under contract: a real
 * Win32Registry reading HKEY_CURRENT_USER, with keys and raw values written under a scratch root
 * that the destructor deletes as a tree. The other maker gives a file system under contract:
 * Win32FileSystem over a temporary folder. Each maker returns a fresh object on every call.
 */
#include "support/MachinesUnderContract.h"

#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Registry.h"
#include "support/TempFolderUnderContract.h"

namespace zu::test {
namespace {

// Keys made under a scratch key of HKEY_CURRENT_USER, deleted with it.
class Win32RegistryUnderContract final : public RegistryUnderContract {
public:
    // The process id and the object's address keep the roots of concurrent test processes, and of
    // two live instances in one process, apart.
    Win32RegistryUnderContract()
        : root_("Software\\ZuContract" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this))) {}
    // RegDeleteTreeA removes the root with all its subkeys and values; its result is ignored.
    ~Win32RegistryUnderContract() override { RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str()); }
    std::string name() const override { return "win32"; }
    std::string root() const override { return root_; }
    // Only creates the key; the handle closes when the returned UniqueKey goes out of scope.
    void key(const std::string& path) override { created(path); }
    void store(const std::string& path, const std::string& name, std::uint32_t type,
               const std::string& bytes) override {
        const win::UniqueKey key = created(path);
        // The bytes are stored exactly as given under the caller's type, with no terminator added,
        // so a REG_SZ test must include its own.
        if (RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
            throw std::runtime_error("cannot set " + path + "\\" + name);
    }
    Registry& registry() override { return registry_; }

private:
    static win::UniqueKey created(const std::string& path) {
        win::UniqueKey key;
        // Opens the key if it exists, else creates it together with any missing parents. The path
        // is taken relative to HKEY_CURRENT_USER itself, not to root_.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
            ERROR_SUCCESS)
            throw std::runtime_error("cannot create " + path);
        return key;
    }

    std::string root_;
    Win32Registry registry_;
};

}  // namespace

std::vector<MakeRegistry> sideRegistriesUnderContract() {
    return {[]() -> std::unique_ptr<RegistryUnderContract> { return std::make_unique<Win32RegistryUnderContract>(); }};
}

std::vector<MakeFileSystem> sideFileSystemsUnderContract() {
    return {[]() -> std::unique_ptr<FileSystemUnderContract> {
        return std::make_unique<TempFolderUnderContract<Win32FileSystem>>("win32", true);
    }};
}

}  // namespace zu::test
