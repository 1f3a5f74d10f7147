#pragma once
// The Windows Installer in memory: products, their names and components, and the results
// of installations answer from tables; every call that changes or asks the machine is
// recorded. Unknown products and components answer as msi.dll answers them.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Installer.h"

namespace zu {

class MemoryInstaller final : public Installer {
public:
    std::map<std::string, int> productStates;              // code -> state (absent: -1)
    std::map<std::string, std::string> productNames;       // code -> "ProductName" (absent: open fails)
    std::map<std::string, std::pair<int, std::string>> componentPaths;  // "product|component" -> state, path
    std::map<std::string, std::uint32_t> installResults;   // path -> code (absent: 0)
    // path -> codes of the first calls, in order; later calls answer from installResults.
    std::map<std::string, std::deque<std::uint32_t>> installSequences;
    // package path -> its ProductCode (absent: the file is no package the installer can read).
    std::map<std::string, std::string> packageProductCodes;
    // product code -> the version it reports (absent: unknown product).
    std::map<std::string, std::string> productVersions;
    // Called as each installation runs (before it answers).
    std::function<void(const std::string& path)> onInstall;
    // path -> what the installer says of the installation that answers from installResults
    // (its own error lines), kept only while keepMessages is on.
    std::map<std::string, std::vector<std::string>> installMessages;

    std::vector<std::string> calls;  // "op(arg, arg...)" in call order

    int queryProductState(const std::string& productCode) override;
    void setInternalUI(int level) override;
    std::uint32_t openProduct(const std::string& productCode, InstallerHandle& handle) override;
    std::uint32_t getProductProperty(InstallerHandle handle, const std::string& name, std::string& buffer,
                                     std::uint32_t& length) override;
    void closeHandle(InstallerHandle handle) override;
    int getComponentPath(const std::string& productCode, const std::string& componentCode, std::string& path,
                         std::uint32_t& length) override;
    std::uint32_t applyPatch(const std::string& patchPath, const std::string& commandLine) override;
    std::uint32_t installProduct(const std::string& packagePath, const std::string& commandLine) override;
    // Reads the file, changes nothing: not recorded in `calls`.
    std::optional<std::string> packageProductCode(const std::string& packagePath) override;
    std::optional<std::string> productVersion(const std::string& productCode) override;
    void keepMessages(bool keep) override { keep_ = keep; }
    std::vector<std::string> lastMessages() override { return last_; }

private:
    bool keep_ = false;
    std::vector<std::string> last_;
    std::uint32_t resultFor(const std::string& path);
    std::vector<std::string> openHandles_;  // index + 1 is the handle
};

}  // namespace zu
