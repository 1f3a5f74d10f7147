#pragma once
// The Windows Installer operations through msi.dll's ANSI entry points.
#include "common/Installer.h"

namespace zu {

class MsiInstaller final : public Installer {
public:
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
    std::optional<std::string> packageProductCode(const std::string& packagePath) override;
    std::optional<std::string> productVersion(const std::string& productCode) override;
    // While on, each installation call writes the installer's log (errors, warnings, and
    // messages for the user only) to a file of its own in the temporary folder, which is
    // read back and deleted once the call returns.
    void keepMessages(bool keep) override { keep_ = keep; }
    std::vector<std::string> lastMessages() override { return last_; }

private:
    // Runs `call` with the installer's log on when messages are kept.
    template <class Call>
    std::uint32_t logged(Call call);

    bool keep_ = false;
    std::vector<std::string> last_;
};

}  // namespace zu
