#pragma once
// The machine's trust settings from HKEY_LOCAL_MACHINE\Software\Velmora\ZeltoUpdate, in
// both registry views (the 32-bit and the 64-bit one), never from the user's hive:
//   AllowedOrigins (REG_MULTI_SZ), TrustedPublishers (REG_MULTI_SZ),
//   RequireHashes (REG_DWORD), RequireSignedPackages (REG_DWORD), CatalogKeys
//   (REG_MULTI_SZ), CatalogKeysNeeded (REG_DWORD), AllowUnauthenticatedUpdates (REG_DWORD).
// A list comes from the first view that holds it, the 32-bit view first (where 32-bit
// deployment tools and a 32-bit browser's control look); a copy left in the other view
// never widens it. A requirement holds when either view sets it. A value of the wrong
// type never weakens the machine: a list becomes empty, a requirement holds, a count of
// keys needed becomes more than any list holds, a relaxation does not hold. The count
// holds at its highest in either view, a relaxation when either view sets it.
//
// Rollout: Channels (REG_MULTI_SZ), UpdateRing (REG_SZ) and Pins\<product> (REG_SZ), each
// from the first view that holds it. The machine's id is InstallId (REG_SZ), which both
// packages write; a machine without one (a control installed by a page's CAB) gets the
// user's HKEY_CURRENT_USER\Software\Velmora\ZeltoUpdate\InstallId, made at first need:
// the one value the store writes.
#include "common/PolicyStore.h"

namespace zu {

inline constexpr const wchar_t* kPolicyKeyPath = L"Software\\Velmora\\ZeltoUpdate";

class RegistryPolicyStore final : public PolicyStore {
public:
    TrustSettings read() override;
    std::optional<std::string> installId() override;
    RolloutPolicy rolloutPolicy(const std::string& productName) override;
};

}  // namespace zu
