// The Upload phase: every file of the upload list, each in its own POST request. A failed
// file is reported and the phase goes on; every tried item leaves the list. Once the user
// has chosen to leave, no further file is tried.
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "common/TransferGate.h"
#include "common/DialogView.h"
#include "update/HttpUploader.h"
#include "update/Phases.h"
#include "update/ProgressSink.h"
#include "update/UploadAddress.h"
#include "common/WorkLists.h"

namespace zu {
namespace {

// `failureStatus` receives the status line that explains a failure, when it has its own.
bool UploadFile(const UploadItem& entry, ProgressSink& sink, const PhaseServices& services,
                std::string& failureStatus) {
    sink.SetTotal(entry.sizeKb, "Kb");
    sink.SetPosition(0, true);
    // Judged and requested in the form the platform sends (blanks escaped and the like).
    const auto target = uploadAddressOf(entry.targetUrl);
    if (!target) {
        services.diagnostics.note(diag::http, [] { return std::string("POST (not an upload address)"); });
        return false;
    }
    // An address the gate refuses fails like an unreachable server, without a request.
    if (!services.gate.allows(*target)) {
        services.diagnostics.note(diag::http, [&] { return "POST " + target->text() + " -> refused by the allow-list"; });
        return false;
    }
    HttpUploader uploader(services.upload, services.uuids, services.files, services.boxes, services.strings,
                          &services.clock);
    std::string errorText;  // for the support log only
    const bool sent = uploader.SendFile(entry.localPath, *target, sink, errorText);
    services.diagnostics.note(diag::http, [&] {
        std::string text = "POST " + target->text() + " (" + entry.localPath + ") -> ";
        if (uploader.answerStatus() != 0) text += decimal(uploader.answerStatus()) + ", ";
        text += decimal(static_cast<std::int64_t>(uploader.bodyLength())) + " bytes";
        if (!sent) text += ", failed: " + errorText;
        return text;
    });
    if (sent) sink.Complete();
    failureStatus = uploader.failureStatus();
    return sent;
}

}  // namespace

bool UploadAll(UpdateJob& job, ProgressSink& sink, const PhaseServices& services) {
    UploadItemList& items = *job.uploadItems;
    const std::size_t n = items.size();
    bool result = true;
    if (n == 0) return true;
    sink.SetTitle(services.strings.load(sid::uploadTitle));
    sink.ShowControl(dlg::transferBar, kShowNormal);
    for (std::size_t i = 0; i < n; ++i) {
        if (sink.IsCancelRequested()) {  // the untried files stay for a later run
            result = false;
            break;
        }
        const UploadItem& entry = items.at(0);
        sink.SetStepText(fillNumbers(services.strings.load(sid::uploadStep),
                                     {static_cast<long long>(i + 1), static_cast<long long>(n)}));
        sink.SetTotal(entry.sizeKb, "Kb");
        std::string failureStatus;
        const bool sent = UploadFile(entry, sink, services, failureStatus);
        sink.SetStepText("");
        if (!sent) {
            sink.SetStatusText(failureStatus.empty() ? services.strings.load(sid::uploadFailedStatus) : failureStatus);
            services.boxes.show(services.strings.load(sid::uploadFailedBox), services.strings.load(sid::errorCaption),
                                BoxStyle::Ok);
            result = false;
        }
        items.dropFront(1);  // tried: no later run offers it again
    }
    if (result) sink.SetStatusText(services.strings.load(sid::uploadDone));
    sink.SetTitle("");
    return result;
}

}  // namespace zu
