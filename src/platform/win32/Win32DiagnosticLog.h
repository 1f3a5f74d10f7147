#pragma once
// The support log on Windows. It is kept when the DWORD value `Log` is 1 under
// Software\Velmora\ZeltoUpdate of HKEY_LOCAL_MACHINE (either registry view) or of
// HKEY_CURRENT_USER, in %LOCALAPPDATA%\Velmora\ZeltoUpdate\zeltoupdate.log. A line that
// would take the file past 1 MiB first moves it to zeltoupdate.log.1 (replacing an older
// one). The file is opened for each line, for appending, shared with readers and with
// other controls that append.
#include <cstdint>
#include <string>

#include "common/DiagnosticLog.h"

namespace zu {

inline constexpr std::uint64_t kDiagnosticLogLimit = 1024 * 1024;

// Whether the machine or the current user switched the log on.
bool diagnosticLogRequested();

// %LOCALAPPDATA% from the environment, else the user's local application-data folder;
// "" when neither is known.
std::wstring localAppDataFolder();

class Win32DiagnosticLog final : public DiagnosticLog {
public:
    // Reads the switch and the folder once, when the control is created.
    Win32DiagnosticLog();
    // The log under `localAppData` when `on` (no folder: no log).
    Win32DiagnosticLog(bool on, const std::wstring& localAppData);

    bool enabled() const override { return on_; }
    std::int64_t utcMillis() const override;
    void append(const std::string& line) override;

    // The log file's full path ("" when there is none).
    const std::wstring& path() const { return path_; }

private:
    explicit Win32DiagnosticLog(bool on);
    void rotateBefore(std::uint64_t incoming) const;

    bool on_ = false;
    std::wstring vendorFolder_;
    std::wstring folder_;
    std::wstring path_;
};

}  // namespace zu
