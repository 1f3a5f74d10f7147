/*
 * Installer result codes are mapped to an outcome and a message through a fixed table, and one
 * file is run through the installer: Run calls callInstaller, repeats the call while another
 * installation holds the installer, waiting in waitServingTheDialog so the dialog stays live and a
 * cancel is seen, then folds the code into the caller's result, cancel and restart flags.
 */
#include "update/InstallerRunner.h"

#include <algorithm>

#include "common/Installer.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "update/PackageKind.h"
#include "update/ProgressSink.h"

namespace zu {
namespace {

struct ResultRow {
    std::uint32_t code;
    InstallOutcome outcome;
    int messageId;
};

// Rows are searched in order and the first with the code wins; a messageId of 0 means no message.
constexpr ResultRow kResultTable[] = {
    {0, InstallOutcome::Success, 0},
    {1641, InstallOutcome::SuccessRestart, 0},
    {3010, InstallOutcome::SuccessRestart, 0},
    {1602, InstallOutcome::UserExit, sid::installContactVendor},
    {1601, InstallOutcome::Failure, sid::installUpgradeWindowsInstaller},
    {1631, InstallOutcome::Failure, sid::installUpgradeWindowsInstaller},
    {1637, InstallOutcome::Failure, sid::installUpgradeWindowsInstaller},
    {1603, InstallOutcome::Failure, sid::installContactVendor},
    {1604, InstallOutcome::Failure, sid::installContactVendor},
    {1605, InstallOutcome::Failure, sid::installNotInstalled},
    {1612, InstallOutcome::Failure, sid::installNotInstalled},
    {1614, InstallOutcome::Failure, sid::installNotInstalled},
    {1642, InstallOutcome::Failure, sid::installNotInstalled},
    {1618, InstallOutcome::Failure, sid::installAnotherInProgress},
    {1613, InstallOutcome::Failure, sid::installPackageNotOpened},
    {1619, InstallOutcome::Failure, sid::installPackageNotOpened},
    {1620, InstallOutcome::Failure, sid::installPackageNotOpened},
    {1632, InstallOutcome::Failure, sid::installDiskOrTemp},
    {1635, InstallOutcome::Failure, sid::installPatchNotOpened},
    {1636, InstallOutcome::Failure, sid::installPatchNotOpened},
    {1638, InstallOutcome::Failure, sid::installVersionDiffers},
    {1625, InstallOutcome::Failure, sid::installPolicy},
    {1640, InstallOutcome::Failure, sid::installPolicy},
    {1633, InstallOutcome::Failure, sid::installPlatform},
};

}  // namespace

InstallResultClass classifyInstallResult(std::uint32_t code) {
    for (const ResultRow& row : kResultTable)
        if (row.code == code) return {row.outcome, row.messageId};
    // Any code not in the table is a failure with the generic message.
    return {InstallOutcome::Failure, sid::installOther};
}

std::uint32_t InstallerRunner::Run(const std::string& path, const std::string& commandLine, bool& cancelled,
                                   bool& restart, std::string& message, ProgressSink& sink) {
    sink.SetStatusText("");
    installer_.setInternalUI(3);
    // Both flags are reset so nothing left from an earlier call reaches this one.
    cancelled = false;
    restart = false;
    std::uint32_t code = callInstaller(path, commandLine);
    // Another installation is running: wait for it to end, showing why, then try again.
    const std::chrono::milliseconds waitStart = clock_.now();
    // The limit counts from after the first call and each retry waits a full retry interval, so
    // with instant calls at most 24 retries follow it: 115000 ms elapsed still allows the 24th,
    // 120000 ends the loop.
    while (code == msiresult::anotherInProgress && clock_.now() - waitStart < kBusyWaitLimit) {
        sink.SetStatusText(strings_.load(sid::installWaitingForOther));
        const bool stay = waitServingTheDialog(sink);
        sink.SetStatusText("");
        // A cancel confirmed while waiting ends the dialog and returns success with `cancelled`
        // set, so the caller shows no failure box.
        if (!stay) {
            sink.CancelDialog();
            cancelled = true;
            message.clear();
            return msiresult::success;
        }
        code = callInstaller(path, commandLine);
    }
    // When the limit runs out the code is still the busy one, and it is classified below as a
    // failure with its own message.
    message.clear();
    const InstallResultClass result = classifyInstallResult(code);
    switch (result.outcome) {
        case InstallOutcome::Success: break;
        case InstallOutcome::SuccessRestart:
            restart = true;
            // The caller sees 0 and learns of the restart only through `restart`.
            code = msiresult::success;
            break;
        case InstallOutcome::UserExit:
            // The user-exit code counts as a cancel only when the dialog itself asked for one;
            // otherwise it becomes a failure with a message.
            if (sink.IsCancelRequested()) {
                sink.CancelDialog();
                cancelled = true;
                return msiresult::success;
            }
            message = strings_.load(result.messageId);
            break;
        case InstallOutcome::Failure: message = strings_.load(result.messageId); break;
    }
    return code;
}

std::uint32_t InstallerRunner::callInstaller(const std::string& path, const std::string& arguments) {
    const PackageKind kind = packageKindOf(path);
    // A file that is neither patch nor package keeps this code, and the log line says no installer
    // call was made.
    std::uint32_t code = msiresult::patchOpenFailed;  // no installer call
    // The installer's own reason for a failure goes to the log with the code.
    const bool keep = diagnostics_.enabled() && kind != PackageKind::None;
    if (keep) installer_.keepMessages(true);
    if (kind == PackageKind::Patch) code = installer_.applyPatch(path, arguments);
    if (kind == PackageKind::Package) code = installer_.installProduct(path, arguments);
    const std::vector<std::string> said = keep ? installer_.lastMessages() : std::vector<std::string>();
    if (keep) installer_.keepMessages(false);
    // The arguments stay out of the log: a catalogue may pass secrets as properties.
    diagnostics_.note(diag::installer, [&] {
        const char* call = kind == PackageKind::Patch     ? "patch "
                           : kind == PackageKind::Package ? "install "
                                                          : "no installer call for ";
        std::string text = call + path + " -> " + decimal(code);
        if (code == msiresult::anotherInProgress) text += " (another installation in progress)";
        return text;
    });
    for (const std::string& line : said)
        diagnostics_.note(diag::installer, [&] { return path + ": the installer says: " + line; });
    return code;
}

bool InstallerRunner::waitServingTheDialog(ProgressSink& sink) {
    // The deadline is fixed once, so time spent serving the dialog does not stretch the wait.
    const std::chrono::milliseconds until = clock_.now() + kBusyRetryInterval;
    for (;;) {
        if (sink.IsCancelRequested()) return false;
        const std::chrono::milliseconds now = clock_.now();
        if (now >= until) return true;
        // Sleeping at most one pump interval, cut to what remains, sees a cancel within about 100
        // ms and never sleeps past the deadline; a 5000 ms wait is about 50 pumps.
        clock_.sleepFor(std::min(kBusyPumpInterval, until - now));
        sink.SetPosition(0, false);  // nothing of this setup is done yet; serves the dialog
    }
}

}  // namespace zu
