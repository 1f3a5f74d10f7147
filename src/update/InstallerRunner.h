#pragma once
// Runs one downloaded patch or package through the Windows Installer and classifies the
// result code.
#include <chrono>
#include <cstdint>
#include <string>

#include "common/Diagnostics.h"
#include "common/MonotonicClock.h"

namespace zu {

class Installer;
class Strings;
class ProgressSink;

enum class InstallOutcome { Success, SuccessRestart, UserExit, Failure };

struct InstallResultClass {
    InstallOutcome outcome;
    int messageId;  // 0: no message
};

// The row of the result-code table for `code`.
InstallResultClass classifyInstallResult(std::uint32_t code);

class InstallerRunner {
public:
    // While another installation is in progress the call is repeated this often, for at
    // most the limit; the dialog is served meanwhile, every pump interval.
    static constexpr std::chrono::milliseconds kBusyRetryInterval{5000};
    static constexpr std::chrono::milliseconds kBusyWaitLimit{120000};
    static constexpr std::chrono::milliseconds kBusyPumpInterval{100};

    // Without `clock`, the standard library's steady clock. Every installer call and its
    // result code go to `diagnostics`.
    InstallerRunner(Installer& installer, const Strings& strings, MonotonicClock* clock = nullptr,
                    Diagnostics diagnostics = {})
        : installer_(installer),
          strings_(strings),
          clock_(clock != nullptr ? *clock : steadyClock_),
          diagnostics_(diagnostics) {}
    virtual ~InstallerRunner() = default;

    // Runs `path` with `commandLine` exactly as given (see effectiveCommandLine) and returns
    // the installer's result code (0 also for a success that needs a restart and for a
    // cancel the user had confirmed in the dialog). `message` receives the failure's
    // message string with its placeholders untouched.
    std::uint32_t Run(const std::string& path, const std::string& commandLine, bool& cancelled, bool& restart,
                      std::string& message, ProgressSink& sink);

private:
    std::uint32_t callInstaller(const std::string& path, const std::string& arguments);
    // Waits one retry interval while serving the dialog; false when the user chose to leave.
    bool waitServingTheDialog(ProgressSink& sink);

    Installer& installer_;
    const Strings& strings_;
    SteadyClock steadyClock_;
    MonotonicClock& clock_;
    Diagnostics diagnostics_;
};

}  // namespace zu
