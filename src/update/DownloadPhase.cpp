// The Download phase: every setup file of the run, in list order, into its local path.
#include <cctype>
#include <optional>
#include <string>

#include "common/MonotonicClock.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "update/DialogView.h"
#include "update/HttpDownloader.h"
#include "update/PhaseServices.h"
#include "update/ProgressSink.h"
#include "update/WorkLists.h"

namespace zu {
namespace {

// Only Windows Installer packages and patches are ever kept in the download folder.
bool isInstallerPackage(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".msi" || ext == ".msp";
}

// A setup the run may not fetch: the reason shown, or none when it may (never decided by
// the text: a missing resource string must not let a refused setup through).
std::optional<std::string> refusal(const SetupItem& entry, const PhaseServices& services) {
    if (!isInstallerPackage(entry.fileName)) return services.strings.load(sid::downloadNotAPackage);
    if (services.trust.requireHashes && entry.sha256.empty()) return services.strings.load(sid::downloadHashMissing);
    return std::nullopt;
}

bool DownloadFile(const SetupItem& entry, ProgressSink& sink, const PhaseServices& services, MonotonicClock& clock) {
    sink.SetTotal(entry.sizeKb, "Kb");
    sink.SetPosition(0, true);
    if (const auto reason = refusal(entry, services)) {
        sink.SetStatusText(*reason);
        return false;
    }
    HttpDownloader downloader(services.download, services.files, services.strings, services.gate, services.digests,
                              clock, services.diagnostics);
    const bool downloaded = downloader.Download(entry.localPath, entry.url, sink, {entry.sha256, entry.bytes});
    if (downloaded) sink.Complete();
    return downloaded;
}

}  // namespace

bool DownloadAll(UpdateJob& job, ProgressSink& sink, const PhaseServices& services) {
    SetupItemList& items = *job.setupItems;
    const std::size_t n = items.size();
    if (n == 0) return true;
    sink.SetTitle(services.strings.load(sid::downloadTitle));
    sink.ShowControl(dlg::transferBar, kShowNormal);
    for (std::size_t i = 0; i < n; ++i) {
        SetupItem& entry = items.at(i);
        sink.SetStepText(fillNumbers(services.strings.load(sid::downloadStep),
                                     {static_cast<long long>(i + 1), static_cast<long long>(n)}));
        sink.SetTotal(entry.sizeKb, "Kb");
        const bool downloaded = DownloadFile(entry, sink, services, services.clock);
        sink.SetStepText("");
        if (!downloaded) {
            sink.SetStatusText(services.strings.load(sid::installNotDone));
            return false;
        }
    }
    sink.SetStatusText(services.strings.load(sid::downloadDone));
    sink.SetTitle("");
    return true;
}

}  // namespace zu
