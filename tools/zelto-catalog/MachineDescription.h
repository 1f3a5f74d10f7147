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
#include "common/LocalClock.h"
#include "common/Registry.h"
#include "platform/memory/MemoryFileSystem.h"
#include "platform/memory/MemoryInstaller.h"
#include "platform/memory/MemoryRegistry.h"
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
    // Rollout: the machine's InstallId, its policy (pins by product) and the moment of the
    // evaluation (none: the tool's clock).
    std::optional<std::string> installId;
    std::vector<std::string> channels;
    std::string updateRing;
    std::map<std::string, std::string> pins;
    std::optional<std::int64_t> now;
    std::vector<DescribedKey> keys;
    std::vector<DescribedFile> files;
    std::map<std::string, DescribedProduct> products;  // by product code
};

// Throws std::runtime_error naming the faulty member.
MachineDescription parseMachineDescription(const std::string& json);

// The machine a description describes, in memory: its keys (parents list their subkeys
// in the order the description introduces them), its files and folders (local times read
// with `clock`, the machine's time zone in force; lengths only, no bytes) and its
// installed products. Throws std::runtime_error for a time out of range.
struct DescribedMachine {
    MemoryRegistry registry;
    MemoryFileSystem files;
    MemoryInstaller installer;
};
std::unique_ptr<DescribedMachine> buildMachine(const MachineDescription& description, const LocalClock& clock);

}  // namespace zu::tool
