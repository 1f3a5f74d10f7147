#pragma once
// The serials this account has accepted, in the registry: one REG_SZ value per scope
// ("<serial> <sha256>") under Software\Velmora\ZeltoUpdate\CatalogSerials of the user's
// own hive, or of the machine's hive (64-bit view) when the process runs as the system
// account, whose user hive any administrator's task shares. Both are writable only by
// their account and the administrators. The only registry key the control writes while
// it runs.
#include <windows.h>

#include "common/SeenSerials.h"

namespace zu {

inline constexpr const wchar_t* kSeenSerialsKeyPath = L"Software\\Velmora\\ZeltoUpdate\\CatalogSerials";

class RegistrySeenSerials final : public SeenSerials {
public:
    // The hive of the process's account.
    RegistrySeenSerials();
    // `root` HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE (tests).
    explicit RegistrySeenSerials(HKEY root) : root_(root) {}

    std::optional<SeenCatalogue> highest(const std::string& scope) override;
    void keep(const std::string& scope, const SeenCatalogue& seen) override;

    // Whether the process runs as the system account (LocalSystem).
    static bool runsAsSystem();
    HKEY root() const { return root_; }

private:
    HKEY root_;
};

}  // namespace zu
