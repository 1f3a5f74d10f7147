#pragma once
// Port: the Windows Installer operations the control uses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zu {

using InstallerHandle = std::uint32_t;

namespace msi {
inline constexpr int stateInstalled = 5;              // INSTALLSTATE_DEFAULT
inline constexpr int stateLocal = 3;                  // INSTALLSTATE_LOCAL
inline constexpr int stateSource = 4;                 // INSTALLSTATE_SOURCE
inline constexpr int uiNone = 2;                      // INSTALLUILEVEL_NONE
inline constexpr int uiBasic = 3;                     // INSTALLUILEVEL_BASIC
inline constexpr std::uint32_t errorMoreData = 234;   // ERROR_MORE_DATA
}  // namespace msi

class Installer {
public:
    virtual ~Installer() = default;
    // MsiQueryProductState.
    virtual int queryProductState(const std::string& productCode) = 0;
    // MsiSetInternalUI(level, no window).
    virtual void setInternalUI(int level) = 0;
    // MsiOpenProduct: 0 and a handle on success.
    virtual std::uint32_t openProduct(const std::string& productCode, InstallerHandle& handle) = 0;
    // MsiGetProductProperty. `buffer` is the caller's buffer of `length` characters
    // (in); on return `length` is the value's length without the zero. 234 when the
    // buffer is too small.
    virtual std::uint32_t getProductProperty(InstallerHandle handle, const std::string& name,
                                             std::string& buffer, std::uint32_t& length) = 0;
    // MsiCloseHandle.
    virtual void closeHandle(InstallerHandle handle) = 0;
    // MsiGetComponentPath with a buffer of `length` characters (in); the install state
    // is returned, the path and its length come back through the references.
    virtual int getComponentPath(const std::string& productCode, const std::string& componentCode,
                                 std::string& path, std::uint32_t& length) = 0;
    // MsiApplyPatch(patch, no package, install type 0, command line).
    virtual std::uint32_t applyPatch(const std::string& patchPath, const std::string& commandLine) = 0;
    // MsiInstallProduct(package, command line).
    virtual std::uint32_t installProduct(const std::string& packagePath, const std::string& commandLine) = 0;
    // The ProductCode property of a package file, read from the file without installing
    // anything (MsiOpenDatabase, read-only); none when the file is not a package or holds
    // no product code.
    virtual std::optional<std::string> packageProductCode(const std::string& packagePath) = 0;
    // The version an installed product reports (MsiGetProductInfo, VersionString); none
    // when the product is not known here.
    virtual std::optional<std::string> productVersion(const std::string& productCode) = 0;
    // Whether the installation calls that follow keep the installer's own messages (its
    // errors and warnings: a launch condition's text, the action that failed), for the
    // support log. Off by default; an installer that keeps none ignores it.
    virtual void keepMessages(bool keep) { (void)keep; }
    // The messages the last applyPatch or installProduct kept, in order (empty when none).
    virtual std::vector<std::string> lastMessages() { return {}; }
};

}  // namespace zu
