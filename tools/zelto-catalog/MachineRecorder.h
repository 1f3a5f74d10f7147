#pragma once
// Ports that pass every call through to the machine's own and note, as a machine
// description, what the evaluation looked at: the keys it opened (all their values; all
// subkeys of a key whose subkeys it enumerated), the entries its searches found, and the
// products and components it asked the installer about. Run over the same catalogue, the
// description then answers every question of the evaluation as the machine did.
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MachineDescription.h"

namespace zu::tool {

class MachineRecord {
public:
    const MachineDescription& description() const { return m_; }
    MachineDescription take() { return std::move(m_); }

    // Every value of an opened key (read with the largest buffers the registry allows).
    void noteKey(RegistryRoot root, const std::string& path, RegistryKey& key);
    // Every subkey of `path`, in enumeration order, so that a description lists them in it.
    void noteSubkeys(RegistryRoot root, const std::string& path, RegistryKey& key);
    // A found entry of the search for `pattern` (its last component replaced by the name).
    void noteEntry(const std::string& pattern, const FileEntry& entry);
    DescribedProduct& product(const std::string& code, int state);

private:
    std::size_t keyIndex(RegistryRoot root, const std::string& path, std::size_t insertAt);
    std::size_t firstKeyBelow(RegistryRoot root, const std::string& path) const;

    MachineDescription m_;
    std::set<std::pair<RegistryRoot, std::string>> valuesRead_, subkeysRead_;  // lower-case paths
    std::set<std::string> files_;                                             // lower-case paths
};

class RecordingRegistry final : public Registry {
public:
    RecordingRegistry(Registry& machine, MachineRecord& record) : machine_(machine), record_(record) {}
    std::unique_ptr<RegistryKey> open(RegistryRoot root, const std::string& path) override;

private:
    Registry& machine_;
    MachineRecord& record_;
};

// Only the searches are recorded; contents, writes and deletions are not the
// evaluation's and pass through unrecorded.
class RecordingFileSystem final : public FileSystem {
public:
    RecordingFileSystem(FileSystem& machine, MachineRecord& record) : machine_(machine), record_(record) {}
    std::vector<FileEntry> find(const std::string& pattern) override;
    std::optional<FileEntry> findFirst(const std::string& path) override;
    std::unique_ptr<MappedFile> mapReadOnly(const std::string& path) override { return machine_.mapReadOnly(path); }
    std::unique_ptr<InputFile> openRead(const std::string& path) override { return machine_.openRead(path); }
    std::unique_ptr<OutputFile> create(const std::string& path) override { return machine_.create(path); }
    void rename(const std::string& from, const std::string& to) override { machine_.rename(from, to); }
    bool remove(const std::string& path) override { return machine_.remove(path); }

private:
    FileSystem& machine_;
    MachineRecord& record_;
};

class RecordingInstaller final : public Installer {
public:
    RecordingInstaller(Installer& machine, MachineRecord& record) : machine_(machine), record_(record) {}
    int queryProductState(const std::string& productCode) override;
    void setInternalUI(int level) override { machine_.setInternalUI(level); }
    std::uint32_t openProduct(const std::string& productCode, InstallerHandle& handle) override;
    std::uint32_t getProductProperty(InstallerHandle handle, const std::string& name, std::string& buffer,
                                     std::uint32_t& length) override {
        return machine_.getProductProperty(handle, name, buffer, length);
    }
    void closeHandle(InstallerHandle handle) override { machine_.closeHandle(handle); }
    int getComponentPath(const std::string& productCode, const std::string& componentCode, std::string& path,
                         std::uint32_t& length) override;
    // The evaluation installs nothing; a snapshot never does.
    std::uint32_t applyPatch(const std::string&, const std::string&) override;
    std::uint32_t installProduct(const std::string&, const std::string&) override;
    std::optional<std::string> packageProductCode(const std::string&) override { return std::nullopt; }
    std::optional<std::string> productVersion(const std::string&) override { return std::nullopt; }

private:
    DescribedProduct& product(const std::string& code);

    Installer& machine_;
    MachineRecord& record_;
};

}  // namespace zu::tool
