/*
 * Supplies the in-memory registry and file system as contract machines and appends them after the
 * side's real adapters in the lists that the contract tables run over. Each maker returns a fresh
 * instance, so every row starts on an empty machine.
 */
#include "platform/memory/MemoryFileSystem.h"
#include "platform/memory/MemoryRegistry.h"
#include "support/MachinesUnderContract.h"

namespace zu::test {
namespace {

class MemoryRegistryUnderContract final : public RegistryUnderContract {
public:
    std::string name() const override { return "memory"; }
    std::string root() const override { return "Software\\ZuContract"; }
    void key(const std::string& path) override { registry_.key(RegistryRoot::CurrentUser, path); }
    void store(const std::string& path, const std::string& name, std::uint32_t type,
               const std::string& bytes) override {
        registry_.addStored(RegistryRoot::CurrentUser, path, {name, type, bytes});
    }
    Registry& registry() override { return registry_; }

private:
    MemoryRegistry registry_;
};

class MemoryFileSystemUnderContract final : public FileSystemUnderContract {
public:
    // Creates the root folder up front, so rows that add files or folders under it, or list it,
    // find it present as a real scratch folder would be.
    MemoryFileSystemUnderContract() { files_.addFolder(root()); }
    std::string name() const override { return "memory"; }
    // The memory file system is held to Windows' naming rules on every side.
    bool windowsRules() const override { return true; }
    std::string root() const override { return "C:\\Users\\ana\\Contract"; }
    void file(const std::string& relative, const std::string& content) override {
        files_.addFile(root() + "\\" + relative, content);
    }
    void folder(const std::string& relative) override { files_.addFolder(root() + "\\" + relative); }
    FileSystem& files() override { return files_; }

private:
    MemoryFileSystem files_;
};

// Instantiated for each concrete type, so its address fits the plain function-pointer types
// MakeRegistry and MakeFileSystem.
template <class T, class Base>
std::unique_ptr<Base> make() {
    return std::make_unique<T>();
}

}  // namespace

std::vector<MakeRegistry> registriesUnderContract() {
    auto all = sideRegistriesUnderContract();
    all.push_back(&make<MemoryRegistryUnderContract, RegistryUnderContract>);
    return all;
}

std::vector<MakeFileSystem> fileSystemsUnderContract() {
    auto all = sideFileSystemsUnderContract();
    all.push_back(&make<MemoryFileSystemUnderContract, FileSystemUnderContract>);
    return all;
}

}  // namespace zu::test
