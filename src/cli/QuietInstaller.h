#pragma once
// The installer of a quiet run: no window of its own either. The run asks for the
// installer's basic interface (its small progress window, where a package's error, such
// as a launch condition's text, waits in a box for someone to press OK); with nobody at
// the machine that box would hold the run forever. Every level asked is answered with
// "none": the installer then reports such an error only by its code (and its log).
#include "common/Installer.h"

namespace zu::cli {

class QuietInstaller final : public Installer {
public:
    explicit QuietInstaller(Installer& inner) : inner_(inner) {}

    void setInternalUI(int) override { inner_.setInternalUI(msi::uiNone); }
    int queryProductState(const std::string& productCode) override { return inner_.queryProductState(productCode); }
    std::uint32_t openProduct(const std::string& productCode, InstallerHandle& handle) override {
        return inner_.openProduct(productCode, handle);
    }
    std::uint32_t getProductProperty(InstallerHandle handle, const std::string& name, std::string& buffer,
                                     std::uint32_t& length) override {
        return inner_.getProductProperty(handle, name, buffer, length);
    }
    void closeHandle(InstallerHandle handle) override { inner_.closeHandle(handle); }
    int getComponentPath(const std::string& productCode, const std::string& componentCode, std::string& path,
                         std::uint32_t& length) override {
        return inner_.getComponentPath(productCode, componentCode, path, length);
    }
    std::uint32_t applyPatch(const std::string& patchPath, const std::string& commandLine) override {
        return inner_.applyPatch(patchPath, commandLine);
    }
    std::uint32_t installProduct(const std::string& packagePath, const std::string& commandLine) override {
        return inner_.installProduct(packagePath, commandLine);
    }
    std::optional<std::string> packageProductCode(const std::string& packagePath) override {
        return inner_.packageProductCode(packagePath);
    }
    std::optional<std::string> productVersion(const std::string& productCode) override {
        return inner_.productVersion(productCode);
    }
    void keepMessages(bool keep) override { inner_.keepMessages(keep); }
    std::vector<std::string> lastMessages() override { return inner_.lastMessages(); }

private:
    Installer& inner_;
};

}  // namespace zu::cli
