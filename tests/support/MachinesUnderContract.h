#pragma once
// The registries and file systems the contract tables run their rows on: the side's real
// adapter (Win32 under Wine; the portable file system natively) and the in-memory one.
// Each arranges a row's keys or files in a scratch place of its own and reads them back
// through the port.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/FileSystem.h"
#include "common/Registry.h"

namespace zu::test {

class RegistryUnderContract {
public:
    virtual ~RegistryUnderContract() = default;
    virtual std::string name() const = 0;
    // The scratch key under HKEY_CURRENT_USER every row's paths are relative to.
    virtual std::string root() const = 0;
    virtual void key(const std::string& path) = 0;
    // A value stored byte for byte (a REG_SZ text's zero only when `bytes` holds it).
    virtual void store(const std::string& path, const std::string& name, std::uint32_t type,
                       const std::string& bytes) = 0;
    virtual Registry& registry() = 0;
};

class FileSystemUnderContract {
public:
    virtual ~FileSystemUnderContract() = default;
    virtual std::string name() const = 0;
    // Whether names follow Windows' rules: found without regard to case, folders listed
    // with "." and "..".
    virtual bool windowsRules() const = 0;
    // The scratch folder every row's paths are relative to.
    virtual std::string root() const = 0;
    virtual void file(const std::string& relative, const std::string& content) = 0;
    virtual void folder(const std::string& relative) = 0;
    virtual FileSystem& files() = 0;
};

using MakeRegistry = std::unique_ptr<RegistryUnderContract> (*)();
using MakeFileSystem = std::unique_ptr<FileSystemUnderContract> (*)();

// The side's real adapters (none where the side has no such port), then the memory ones.
std::vector<MakeRegistry> registriesUnderContract();
std::vector<MakeFileSystem> fileSystemsUnderContract();

// The side's part of the lists above.
std::vector<MakeRegistry> sideRegistriesUnderContract();
std::vector<MakeFileSystem> sideFileSystemsUnderContract();

// Runs every row (what, arrange, read, expected) on a fresh machine from every maker,
// but for the rows `applies` refuses; a row that throws fails alone.
template <class Make, class Row, class Applies>
void runContractRows(const std::vector<Make>& makers, const std::vector<Row>& rows, Applies applies) {
    for (const Make make : makers) {
        for (const Row& row : rows) {
            const auto machine = make();
            if (!applies(row, *machine)) continue;
            try {
                row.arrange(*machine);
                EXPECT_EQ(row.read(*machine), row.expected) << machine->name() << ": " << row.what;
            } catch (const std::exception& e) {
                ADD_FAILURE() << machine->name() << ": " << row.what << ": " << e.what();
            }
        }
    }
}

}  // namespace zu::test
