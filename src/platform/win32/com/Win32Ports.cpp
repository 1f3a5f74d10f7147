// Composition of the control's Win32 ports: one set of adapters per control object.
#include "platform/win32/com/Win32Ports.h"

#include "platform/win32/Win32Adapters.h"
#include "platform/win32/Win32DiagnosticLog.h"
#include "platform/win32/Win32ProgressDialog.h"
#include "platform/win32/Win32Restarter.h"

namespace zu::win {

namespace {

class Win32PortSet final : public PortSet {
public:
    // `module` holds the string table and dialog 201.
    explicit Win32PortSet(HINSTANCE module)
        : adapters_(module), dialog_(module), update_(adapters_.updatePorts(dialog_, boxes_, restarter_)) {}
    Ports ports() override { return adapters_.ports(update_, site_, &log_).build(); }
    ContainerPageSite& pageSite() override { return site_; }

private:
    Win32Adapters adapters_;
    Win32DialogRunner dialog_;
    Win32MessageBoxes boxes_;
    Win32Restarter restarter_;
    UpdatePorts update_;
    ContainerPageSite site_;
    Win32DiagnosticLog log_;
};

}  // namespace

std::unique_ptr<PortSet> makeWin32Ports(HINSTANCE module) { return std::make_unique<Win32PortSet>(module); }

}  // namespace zu::win
