// The Setup phase: installs every downloaded file in list order, stops at the first
// failure with a message chosen from the installer's result, and offers a restart.
#include <optional>
#include <string>
#include <vector>

#include "common/ComError.h"
#include "common/FileSystem.h"
#include "common/Installer.h"
#include "common/SignatureVerifier.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "common/DialogView.h"
#include "update/HttpDownloader.h"
#include "update/InstallCommandLine.h"
#include "update/InstallerRunner.h"
#include "update/PackageKind.h"
#include "update/PackageSignatureCheck.h"
#include "update/Phases.h"
#include "common/ProductVersion.h"
#include "update/ProgressSink.h"
#include "common/Restarter.h"
#include "update/SetupErrorBox.h"
#include "common/WorkLists.h"

namespace zu {
namespace {

// Arguments that point the installer at files or folders which no signature covers, when
// packages must be signed and no key authenticated the catalogue that gave them.
bool argumentsRefused(const UpdateJob& job, SetupItem& entry, const PhaseServices& services) {
    if (services.trust.catalogKeys) return false;  // the whole args text was signed with the catalogue
    const std::vector<std::string> names = fileProperties(entry.args);
    if (names.empty()) return false;
    services.diagnostics.note(diag::verify, [&] {
        std::string text = "arguments of " + entry.fileName + ": refused, they name files or folders no signature covers:";
        for (const std::string& name : names) text += " " + name;
        return text;
    });
    entry.held.reset();
    services.files.remove(entry.localPath);
    showSetupError(services.strings.load(sid::installArgumentsRefused), job.productName, entry.fileName, {}, services);
    return true;
}

// A package the trust settings refuse never reaches the installer, and is not kept.
bool packageRefused(const UpdateJob& job, SetupItem& entry, PackageKind kind, const PhaseServices& services) {
    if (!packageSignatureRequired(services.trust) || kind == PackageKind::None) return false;
    if (argumentsRefused(job, entry, services)) return true;
    PackageSignature signature;
    try {
        signature = services.signatures.verify(entry.localPath);
    } catch (const ComError& e) {
        signature = {SignatureVerdict::untrusted, {}, e.code()};
    }
    const bool accepted = signatureAccepted(signature, services.trust);
    services.diagnostics.note(diag::verify, [&] {
        const char* verdict = signature.verdict == SignatureVerdict::trusted     ? "trusted"
                              : signature.verdict == SignatureVerdict::unsigned_ ? "unsigned"
                                                                                 : "untrusted";
        return "signature of " + entry.localPath + ": " + verdict +
               (signature.signer.empty() ? std::string() : ", signer \"" + signature.signer + "\"") + ", code " +
               hexCode(signature.code) + (accepted ? ": accepted" : ": refused");
    });
    if (accepted) return false;
    entry.held.reset();
    services.files.remove(entry.localPath);
    showSetupError(services.strings.load(sid::installSignatureRefused), job.productName, entry.fileName, {}, services);
    return true;
}

bool productInstalled(Installer& installer, const std::string& productCode) {
    return installer.queryProductState(productCode) == msi::stateInstalled;
}

// The file the installer is given is the one this entry's promise was checked on. It is
// held from its download on; when a later entry of the run downloaded the same file again
// (its bytes were checked against that entry's promise) or an earlier entry's installation
// removed it, the file is held now and checked against this entry's own promise first.
bool fileAsPromised(const UpdateJob& job, SetupItem& entry, const PhaseServices& services) {
    if (entry.held && !entry.heldForAnother) return true;
    if (!entry.held) {
        try {
            entry.held = services.files.openRead(entry.localPath);
        } catch (const ComError& e) {
            // Nothing is there to check: the installer is never given the name.
            services.diagnostics.note(diag::update, [&] {
                return "setup " + entry.fileName + ": its file is no longer there (error " + hexCode(e.code()) +
                       "), not run";
            });
            const std::uint32_t code = msi::patchOpenFailed;  // no installer call
            showSetupError(services.strings.load(classifyInstallResult(code).messageId), job.productName,
                           entry.fileName, fillNumbers(services.strings.load(sid::errorCodeLine), {code}), services);
            return false;
        }
    }
    entry.heldForAnother = false;
    const auto refusal = HttpDownloader::check(*entry.held, entry.localPath, {entry.sha256, entry.bytes},
                                               services.digests, services.strings, services.diagnostics);
    if (!refusal) return true;
    entry.held.reset();
    showSetupRefusal(*refusal, job.productName, entry.fileName, services);
    return false;
}

// After the installer answered success: a setup that asked for an installation counts only
// when the package's product is then installed, and, when it brings a version, when its
// product reports that version. A removal or an advertisement is judged by the code alone.
bool successConfirmed(const UpdateJob& job, const SetupItem& entry, PackageKind kind,
                      const std::optional<std::string>& productCode, const PhaseServices& services) {
    if (!asksForInstallation(entry.args)) {
        services.diagnostics.note(diag::update, [&] {
            return "setup " + entry.fileName + ": removes or advertises: judged by the installer's code alone";
        });
        return true;
    }
    // The installer may answer success for a package that removed its product and
    // installed nothing: only a product that is there now counts as installed.
    if (productCode && !productInstalled(services.installer, *productCode)) {
        services.diagnostics.note(diag::update, [&] {
            return "setup " + entry.fileName + ": the installer succeeded but product " + *productCode +
                   " is not installed";
        });
        showSetupError(services.strings.load(sid::installInstalledNothing), job.productName, entry.fileName, {},
                       services);
        return false;
    }
    if (entry.version.empty()) return true;
    // A package brings its own product; a patch, the catalogue's.
    const std::string product = kind == PackageKind::Package ? productCode.value_or("") : job.productCode;
    const auto reported = product.empty() ? std::nullopt : services.installer.productVersion(product);
    const bool reached = reported && sameProductVersion(*reported, entry.version);
    services.diagnostics.note(diag::update, [&] {
        return "setup " + entry.fileName + ": brings version " + entry.version + "; product " +
               (product.empty() ? std::string("unknown") : product) + " reports " +
               (reported ? *reported : std::string("no version")) + (reached ? ": reached" : ": not reached");
    });
    if (reached) return true;
    std::string message = services.strings.load(sid::installVersionNotReached);
    replaceAll(message, "<versao>", entry.version);
    showSetupError(message, job.productName, entry.fileName,
                   fillNumbers(services.strings.load(sid::errorCodeLine), {kVersionNotReachedCode}), services);
    return false;
}

// "Done, but still old": the installer answered success, yet a file the catalogue found
// older still is (a package rebuilt with the old file, the wrong package under the right
// name). The next evaluation offers the setup again; the log says why.
void warnIfStillOld(const SetupItem& entry, const PhaseServices& services) {
    for (const auto& renewed : entry.filesToRenew) {
        const std::string& path = renewed.first;
        const std::int64_t release = renewed.second;
        const auto file = services.files.findFirst(path);
        if (!file || file->lastWriteUtc >= release) continue;
        services.diagnostics.note(diag::update, [&] {
            return "warning: setup " + entry.fileName + " installed, but \"" + path + "\" is still older than the "
                   "catalogue (written " + utcTimestamp(file->lastWriteUtc * 1000) + ", catalogue " +
                   utcTimestamp(release * 1000) + "): the package does not bring the file the catalogue "
                   "expects, and the setup will be offered again";
        });
    }
}

bool InstallSetup(const UpdateJob& job, SetupItem& entry, bool& restart, ProgressSink& sink,
                  const PhaseServices& services) {
    const PackageKind kind = packageKindOf(entry.localPath);
    if (!fileAsPromised(job, entry, services) || packageRefused(job, entry, kind, services)) return false;
    // A package's own product decides how it is installed, and whether it then is.
    const std::optional<std::string> productCode =
        kind == PackageKind::Package ? services.installer.packageProductCode(entry.localPath) : std::nullopt;
    const std::optional<bool> wasInstalled =
        productCode ? std::optional<bool>(productInstalled(services.installer, *productCode)) : std::nullopt;
    const std::string commandLine = effectiveCommandLine(kind, entry.args, wasInstalled);
    services.diagnostics.note(diag::update, [&] {
        std::string text = "setup " + entry.fileName + ": command line \"" + maskedCommandLine(commandLine) + "\"";
        if (entry.args.empty() && productCode)
            text += std::string(" (product ") + *productCode + (*wasInstalled ? " installed" : " not installed") + ")";
        return text;
    });

    InstallerRunner runner(services.installer, services.strings, &services.clock, services.diagnostics);
    std::string message;
    bool cancelled = false;
    const std::uint32_t code = runner.Run(entry.localPath, commandLine, cancelled, restart, message, sink);
    entry.held.reset();  // the installer is done with the file
    if (code == 0) {
        if (cancelled || !successConfirmed(job, entry, kind, productCode, services)) return false;
        warnIfStillOld(entry, services);
        sink.Complete();
        return true;
    }
    // A file the installer never took is not kept in the download folder.
    if (kind == PackageKind::None) services.files.remove(entry.localPath);
    showSetupError(message, job.productName, entry.fileName, fillNumbers(services.strings.load(sid::errorCodeLine), {code}),
                   services);
    return false;
}

}  // namespace

bool InstallAll(UpdateJob& job, ProgressSink& sink, const PhaseServices& services) {
    SetupItemList& items = *job.setupItems;
    const std::size_t n = items.size();
    bool restartNeeded = false;
    if (n == 0) return true;
    sink.SetTitle(services.strings.load(sid::installTitle));
    auto failed = [&] {
        sink.SetStepText("");
        sink.SetStatusText(services.strings.load(sid::installNotDone));
        sink.SetPosition(0, false);
        return false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        SetupItem& entry = items.at(i);
        // The installation that ran when the user chose to leave has finished (it cannot
        // be stopped safely); no further one starts.
        if (sink.IsCancelRequested()) {
            sink.CancelDialog();
            return failed();
        }
        sink.SetStepText(fillNumbers(services.strings.load(sid::installStep),
                                     {static_cast<long long>(i + 1), static_cast<long long>(n)}));
        bool entryRestart = false;
        if (!InstallSetup(job, entry, entryRestart, sink, services)) return failed();
        if (!restartNeeded) restartNeeded = entryRestart;
        sink.SetStepText("");
        // Later entries that name the same file let it go with this one: it is deleted, and
        // they meet what is there (see fileAsPromised). A file that cannot be deleted does
        // not stop the run.
        for (std::size_t j = i + 1; j < n; ++j)
            if (equalsIgnoreAsciiCase(items.at(j).localPath, entry.localPath)) items.at(j).held.reset();
        if (services.files.findFirst(entry.localPath)) services.files.remove(entry.localPath);
    }
    sink.SetStatusText(services.strings.load(sid::installDone));
    sink.SetTitle("");
    if (sink.IsCancelRequested()) {  // confirmed while the last one finished: no question
        sink.CancelDialog();
        return false;
    }
    if (restartNeeded &&
        services.boxes.show(services.strings.load(sid::restartQuestion), services.strings.load(sid::restartCaption),
                            BoxStyle::YesNo) == BoxAnswer::Yes)
        services.restarter.restart();
    return true;
}

}  // namespace zu
