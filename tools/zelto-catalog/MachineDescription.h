#pragma once
// A machine as the setups evaluation sees it, read from a small JSON description:
// registry keys and values, files and folders with their times and lengths, the
// installed products and their components, the time zone, the application-data
// folder and the control's properties. The format is documented in docs/catalog-tool.md.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/FileSystem.h"
#include "common/Installer.h"
#include "inspect/LocalClock.h"
#include "inspect/Registry.h"
#include "state/ControlState.h"

namespace zu::tool {

struct DescribedKey {
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::string path;
    std::vector<RegistryValue> values;  // in enumeration order
};

struct DescribedFile {
    std::string path;  // Windows form, "C:\App\Main.dll"
    bool isFolder = false;
    std::uint64_t bytes = 1;
    // Last write: a UTC instant, or a local time read in the machine's time zone.
    std::optional<std::int64_t> utc;
    CivilTime local;
};

struct DescribedComponent {
    int state = msi::stateLocal;
    std::string path;
};

struct DescribedProduct {
    int state = msi::stateInstalled;
    std::optional<std::string> name;                      // "ProductName"; none: cannot be opened
    std::map<std::string, DescribedComponent> components;  // by component code
};

struct MachineDescription {
    std::string timeZone;  // a TZ name; empty: the tool's own
    std::string appData;
    ControlProperties control;
    std::vector<DescribedKey> keys;
    std::vector<DescribedFile> files;
    std::map<std::string, DescribedProduct> products;  // by product code
};

// Throws std::runtime_error naming the faulty member.
MachineDescription parseMachineDescription(const std::string& json);

// The registry of a description: keys opened case-insensitively; parents list their
// subkeys in the order the description introduces them.
class DescribedRegistry final : public Registry {
public:
    explicit DescribedRegistry(const std::vector<DescribedKey>& keys);
    std::unique_ptr<RegistryKey> open(RegistryRoot root, const std::string& path) override;

    struct Key {
        std::vector<std::string> subkeys;
        std::vector<RegistryValue> values;
    };

private:
    Key& key(RegistryRoot root, const std::string& path);
    std::map<std::pair<RegistryRoot, std::string>, Key> keys_;
};

// The files of a description, found case-insensitively ("*" and "?" in the last
// component); every folder above a described file exists too. Read only.
class DescribedFileSystem final : public FileSystem {
public:
    // Local times are read with `clock` (the machine's time zone must be in force).
    DescribedFileSystem(const std::vector<DescribedFile>& files, const LocalClock& clock);
    std::vector<FileEntry> find(const std::string& pattern) override;
    std::optional<FileEntry> findFirst(const std::string& path) override;
    std::unique_ptr<MappedFile> mapReadOnly(const std::string& path) override;
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    std::unique_ptr<OutputFile> create(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;

private:
    struct Entry {
        std::string folderKey, nameKey;  // lower case
        FileEntry entry;
    };
    void add(const std::string& path, FileEntry entry);
    std::vector<Entry> entries_;
};

// The installer of a description: product states, names and component paths.
class DescribedInstaller final : public Installer {
public:
    explicit DescribedInstaller(const std::map<std::string, DescribedProduct>& products) : products_(products) {}
    int queryProductState(const std::string& productCode) override;
    void setInternalUI(int) override {}
    std::uint32_t openProduct(const std::string& productCode, InstallerHandle& handle) override;
    std::uint32_t getProductProperty(InstallerHandle handle, const std::string& name, std::string& buffer,
                                     std::uint32_t& length) override;
    void closeHandle(InstallerHandle) override {}
    int getComponentPath(const std::string& productCode, const std::string& componentCode, std::string& path,
                         std::uint32_t& length) override;
    std::uint32_t applyPatch(const std::string&, const std::string&) override;
    std::uint32_t installProduct(const std::string&, const std::string&) override;
    std::optional<std::string> packageProductCode(const std::string&) override { return std::nullopt; }

private:
    const std::map<std::string, DescribedProduct>& products_;
    std::vector<std::string> opened_;  // handle - 1 indexes the product code
};

}  // namespace zu::tool
