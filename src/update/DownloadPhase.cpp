// The Download phase: every setup file of the run, in list order, into its local path.
#include <optional>
#include <string>
#include <vector>

#include "common/MonotonicClock.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "update/DialogView.h"
#include "update/HttpDownloader.h"
#include "update/PhaseServices.h"
#include "update/ProgressSink.h"
#include "update/SetupErrorBox.h"
#include "common/WorkLists.h"

namespace zu {
namespace {

// A setup the trust settings do not let the run fetch: the reason, or none when it may
// (never decided by the text: a missing resource string must not let a refused setup through).
std::optional<std::string> refusal(const SetupItem& entry, const PhaseServices& services) {
    if (services.trust.requireHashes && entry.sha256.empty()) return services.strings.load(sid::downloadHashMissing);
    return std::nullopt;
}

// A setup refused for what the catalogue promised, or for promising nothing where the
// machine requires it, is explained in a box: the status line soon says only that nothing
// was installed.
void explainRefusal(const UpdateJob& job, const SetupItem& entry, const std::string& reason,
                    const PhaseServices& services) {
    showSetupRefusal(reason, job.productName, entry.fileName, services);
}

// The entries before `index` that name the same file (as Windows compares names): its
// download replaces the file they checked, so they let it go and share the new hold.
std::vector<SetupItem*> sameFileBefore(const SetupItemList& items, std::size_t index) {
    std::vector<SetupItem*> same;
    for (std::size_t j = 0; j < index; ++j)
        if (equalsIgnoreAsciiCase(items.at(j).localPath, items.at(index).localPath)) same.push_back(&items.at(j));
    return same;
}

bool DownloadFile(const UpdateJob& job, SetupItem& entry, ProgressSink& sink, const PhaseServices& services,
                  MonotonicClock& clock) {
    sink.SetTotal(entry.sizeKb, "Kb");
    sink.SetPosition(0, true);
    if (const auto reason = refusal(entry, services)) {
        sink.SetStatusText(*reason);
        explainRefusal(job, entry, *reason, services);
        return false;
    }
    HttpDownloader downloader(services.download, services.files, services.strings, services.gate, services.digests,
                              clock, services.diagnostics);
    const bool downloaded = downloader.Download(entry.localPath, entry.url, sink, {entry.sha256, entry.bytes});
    if (downloaded) {
        entry.held = downloader.takeHeldFile();
        sink.Complete();
    }
    if (const auto& reason = downloader.refusal()) explainRefusal(job, entry, *reason, services);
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
        const std::vector<SetupItem*> sharing = sameFileBefore(items, i);
        for (SetupItem* earlier : sharing) earlier->held.reset();
        const bool downloaded = DownloadFile(job, entry, sink, services, services.clock);
        for (SetupItem* earlier : sharing) {
            earlier->held = entry.held;
            earlier->heldForAnother = earlier->sha256 != entry.sha256 || earlier->bytes != entry.bytes;
        }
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
