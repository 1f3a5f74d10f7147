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

// An address that is no upload address, or that the gate refuses, fails without a request.
HttpUploader::Result UploadFile(const UploadItem& entry, ProgressSink& sink, const PhaseServices& services) {
    sink.SetTotal(entry.sizeKb, "Kb");
    sink.SetPosition(0, true);
    // Judged and requested in the form the platform sends (blanks escaped and the like).
    const auto target = uploadAddressOf(entry.targetUrl);
    if (!target) {
        services.diagnostics.note(diag::http, [] { return std::string("POST (not an upload address)"); });
        return {};
    }
    if (!services.gate.allows(*target)) {
        services.diagnostics.note(diag::http, [&] { return "POST " + target->text() + " -> refused by the allow-list"; });
        return {};
    }
    HttpUploader uploader(services.upload, services.uuids, services.files, services.boxes, services.strings,
                          &services.clock);
    const HttpUploader::Result result = uploader.SendFile(entry.localPath, *target, sink);
    services.diagnostics.note(diag::http, [&] {
        std::string text = "POST " + target->text() + " (" + entry.localPath + ") -> ";
        if (result.answerStatus != 0) text += decimal(result.answerStatus) + ", ";
        text += decimal(static_cast<std::int64_t>(result.bodyLength)) + " bytes";
        if (!result.sent) text += ", failed: " + result.diagnostic;
        return text;
    });
    if (result.sent) sink.Complete();
    return result;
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
        const HttpUploader::Result upload = UploadFile(entry, sink, services);
        sink.SetStepText("");
        if (!upload.sent) {
            // The failure's own status line when it has one (a stall, credentials declined).
            const std::string& status = upload.statusLine;
            sink.SetStatusText(status.empty() ? services.strings.load(sid::uploadFailedStatus) : status);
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
