/*
 * Answers the Installer port from its public tables, and records each query or change as text in
 * calls, so tests can check answers and call order. Opened products get handles counting up from
 * one, each an index into openHandles_ plus one. closeHandle only records the call, so a handle
 * stays valid after it. installProduct and applyPatch share resultFor, which first drains a
 * per-path queue of codes and then falls back to installResults.
 */
#include "platform/memory/MemoryInstaller.h"

namespace zu {

namespace {
constexpr int kStateUnknown = -1;                 // INSTALLSTATE_UNKNOWN
constexpr std::uint32_t kInvalidHandle = 6;       // ERROR_INVALID_HANDLE
constexpr std::uint32_t kUnknownProduct = 1605;   // ERROR_UNKNOWN_PRODUCT
constexpr std::uint32_t kUnknownProperty = 1608;  // ERROR_UNKNOWN_PROPERTY
}  // namespace

int MemoryInstaller::queryProductState(const std::string& productCode) {
    calls.push_back("queryProductState(" + productCode + ")");
    auto it = productStates.find(productCode);
    return it == productStates.end() ? kStateUnknown : it->second;
}

void MemoryInstaller::setInternalUI(int level) { calls.push_back("setInternalUI(" + std::to_string(level) + ")"); }

std::uint32_t MemoryInstaller::openProduct(const std::string& productCode, InstallerHandle& handle) {
    calls.push_back("openProduct(" + productCode + ")");
    // A product can be opened only when productNames holds it.
    if (!productNames.count(productCode)) return kUnknownProduct;
    openHandles_.push_back(productCode);
    // The handle is the new count: the first open gives 1, and opening the same product twice
    // gives two handles.
    handle = static_cast<InstallerHandle>(openHandles_.size());
    return 0;
}

std::uint32_t MemoryInstaller::getProductProperty(InstallerHandle handle, const std::string& name,
                                                std::string& buffer, std::uint32_t& length) {
    calls.push_back("getProductProperty(" + name + ", " + std::to_string(length) + ")");
    // 0 and any value past the last opened handle are invalid.
    if (handle == 0 || handle > openHandles_.size()) return kInvalidHandle;
    if (name != "ProductName") return kUnknownProperty;
    const std::string& value = productNames[openHandles_[handle - 1]];
    const std::uint32_t capacity = length;
    length = static_cast<std::uint32_t>(value.size());
    // length comes in as the capacity including the zero and goes out as the value's length
    // without it: for "Foo" with capacity 3, length becomes 3 and ERROR_MORE_DATA is returned; a
    // retry with 4 succeeds.
    if (value.size() + 1 > capacity) return msi::errorMoreData;
    buffer = value;
    return 0;
}

void MemoryInstaller::closeHandle(InstallerHandle handle) { calls.push_back("closeHandle(" + std::to_string(handle) + ")"); }

int MemoryInstaller::getComponentPath(const std::string& productCode, const std::string& componentCode,
                                    std::string& path, std::uint32_t& length) {
    calls.push_back("getComponentPath(" + productCode + ", " + componentCode + ")");
    auto it = componentPaths.find(productCode + "|" + componentCode);
    // An unknown component gives -1 and leaves path and length as they were.
    if (it == componentPaths.end()) return kStateUnknown;
    path = it->second.second;
    length = static_cast<std::uint32_t>(path.size());
    // The stored install state is returned, not a Win32 code.
    return it->second.first;
}

std::uint32_t MemoryInstaller::applyPatch(const std::string& patchPath, const std::string& commandLine) {
    calls.push_back("applyPatch(" + patchPath + ", " + commandLine + ")");
    return resultFor(patchPath);
}

std::uint32_t MemoryInstaller::installProduct(const std::string& packagePath, const std::string& commandLine) {
    calls.push_back("installProduct(" + packagePath + ", " + commandLine + ")");
    return resultFor(packagePath);
}

std::optional<std::string> MemoryInstaller::packageProductCode(const std::string& packagePath) {
    auto it = packageProductCodes.find(packagePath);
    if (it == packageProductCodes.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> MemoryInstaller::productVersion(const std::string& productCode) {
    calls.push_back("productVersion(" + productCode + ")");
    auto it = productVersions.find(productCode);
    if (it == productVersions.end()) return std::nullopt;
    return it->second;
}

std::uint32_t MemoryInstaller::resultFor(const std::string& path) {
    // Runs before the answer, for queued codes too.
    if (onInstall) onInstall(path);
    // Cleared on every installation, so lastMessages speaks only of the latest.
    last_.clear();
    // Queued codes answer first, one per call, and bring no messages.
    if (auto queued = installSequences.find(path); queued != installSequences.end() && !queued->second.empty()) {
        const std::uint32_t code = queued->second.front();
        queued->second.pop_front();
        return code;
    }
    // What the installer says belongs to the answer of installResults (not to a queued one).
    if (const auto said = installMessages.find(path); keep_ && said != installMessages.end()) last_ = said->second;
    auto it = installResults.find(path);
    // A path with no entry succeeds with 0.
    return it == installResults.end() ? 0 : it->second;
}

}  // namespace zu
