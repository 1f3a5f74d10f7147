#include "update/UpdateCommand.h"

#include <cctype>
#include <chrono>

#include "common/ComError.h"
#include "common/ControlVersion.h"
#include "common/Text.h"
#include "state/ControlState.h"
#include "state/Ports.h"
#include "trust/ControlTrust.h"
#include "common/MonotonicClock.h"
#include "update/Phases.h"
#include "common/ProductVersion.h"
#include "update/ProgressDialog.h"
#include "update/LeftoverParts.h"
#include "update/SafeFileName.h"
#include "state/UpdatePorts.h"
#include "common/WorkLists.h"

namespace zu {
namespace {

bool isHexDigest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A decimal byte count without sign, blanks or other characters; -1 when malformed.
std::int64_t byteCount(const std::string& text) {
    if (text.empty() || text.size() > 18) return -1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

template <class T>
T& requirePort(T* port) {
    if (!port) throw ComError(hr::notImpl, "update port missing");
    return *port;
}

std::unique_ptr<SetupItem> makeSetupItem(const ControlState& state, const std::string& folder, std::int32_t id) {
    const XmlNode node = state.setups.selectSingleNode("setup[@id='" + decimal(id) + "']");
    const XmlNode element = node ? node.asElement() : XmlNode();
    const std::string name = requireNode(element).getAttribute("name").value_or("");
    const std::string args = element.getAttribute("args").value_or("");
    const std::string size = element.getAttribute("size").value_or("");
    // The name becomes part of a local path: anything but a plain file name is refused.
    if (!isPlainFileName(name)) throw ComError(hr::invalidArg, "setup name is not a plain file name");
    // A promise about the file that cannot be read is refused like an unsafe name: the run
    // must not go on without the check the catalogue asked for.
    const std::string sha256 = element.getAttribute("sha256").value_or("");
    if (!sha256.empty() && !isHexDigest(sha256)) throw ComError(hr::invalidArg, "setup sha256 is not 64 hex digits");
    const auto bytesText = element.getAttribute("bytes");
    const std::int64_t bytes = bytesText ? byteCount(*bytesText) : -1;
    if (bytesText && bytes < 0) throw ComError(hr::invalidArg, "setup bytes is not a decimal count");
    // The version the setup brings is checked once it is installed: one that cannot be read
    // would leave a wrong package counted as installed.
    const std::string version = setupVersion(element);

    auto item = std::make_unique<SetupItem>();
    item->fileName = name;
    item->localPath = folder + "\\" + name;
    item->sizeKb = leadingInt(size, 0);
    item->args = args;
    item->sha256 = asciiLower(sha256);
    item->bytes = bytes;
    item->version = version;
    // Catalogue texts become query values: encoded, so that they cannot add parameters.
    item->url = state.props.downloadURL + percentEncode(name) + "&codProduto=" + percentEncode(state.productId);
    const std::string idText = decimal(id);
    for (const FileDecision& file : state.outdatedFiles)
        if (file.setupId == idText) item->filesToRenew.emplace_back(file.foundPath, file.releaseInstant);
    return item;
}

// "1 a.msi, 2 b.msp": what the run was asked to install.
std::string describeSetups(const SetupItemList& items, const std::vector<std::int32_t>& ids) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!text.empty()) text += ", ";
        text += decimal(ids.at(i)) + " " + items.at(i).fileName;
    }
    return text.empty() ? "none" : text;
}

// The phases of this run, each on the run's services.
class ServedPhases final : public Phases {
public:
    explicit ServedPhases(const PhaseServices& services) : services_(services) {}
    bool UploadAll(UpdateJob& job, ProgressSink& sink) override { return zu::UploadAll(job, sink, services_); }
    bool DownloadAll(UpdateJob& job, ProgressSink& sink) override { return zu::DownloadAll(job, sink, services_); }
    bool InstallAll(UpdateJob& job, ProgressSink& sink) override { return zu::InstallAll(job, sink, services_); }

private:
    const PhaseServices& services_;
};

// Shows the dialog, which runs the phases. A dialog that cannot be shown runs nothing,
// and a run that never started is no success.
bool runDialog(ModalDialogRunner& runner, ProgressDialog& dialog, const Diagnostics& diagnostics) {
    try {
        runner.runModal(dialog);
    } catch (const ComError& e) {
        diagnostics.note(diag::update, [&] { return "the progress dialog could not be shown: error " + hexCode(e.code()); });
        return false;
    }
    if (!dialog.started()) {
        diagnostics.note(diag::update, [] { return std::string("the progress dialog closed before the run started"); });
        return false;
    }
    return dialog.runSucceeded();
}

}  // namespace

bool runUpdate(ControlState& state, const Ports& ports) {
    const UpdatePorts& update = ports.update;
    const std::string folder = state.tokens.appDataFolder;

    // A run never reaches the setups of an earlier one.
    state.setupItems.clear();
    for (std::int32_t id : state.chosenSetups) state.setupItems.append(makeSetupItem(state, folder, id));

    // The whole run is judged by the page it starts under, even if the container takes the
    // site away or gives another while the dialog pumps messages.
    const TrustPolicy policy = trustPolicyNow(state, ports);
    const Diagnostics diagnostics(ports.log);
    diagnostics.note(diag::update, [&] {
        return "Update started: control " + std::string(controlVersion()) + ", " + policy.describePage() +
               ", setups " + describeSetups(state.setupItems, state.chosenSetups);
    });
    // Parts that no download of this run or a later one will take up go first.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    removeLeftoverParts(ports.files, folder, std::chrono::duration_cast<std::chrono::seconds>(now).count(), diagnostics);
    SteadyClock steadyClock;
    const PhaseServices services{ports.strings,
                                 ports.files,
                                 ports.installer,
                                 requirePort(update.download),
                                 requirePort(update.upload),
                                 requirePort(update.uuids),
                                 requirePort(update.boxes),
                                 requirePort(update.restarter),
                                 policy,
                                 ports.digests,
                                 ports.signatures,
                                 policy.settings(),
                                 update.clock != nullptr ? *update.clock : steadyClock,
                                 diagnostics};
    ModalDialogRunner& runner = requirePort(update.dialog);
    ServedPhases phases(services);
    ProgressDialog dialog(phases, ports.strings);

    UpdateJob job(state.workingProductName);
    job.productCode = state.productCode;
    if (state.props.allowUploads && !state.uploadItems.empty()) {
        const std::string target = state.props.uploadURL + "?codProduto=" + percentEncode(state.productId);
        for (std::size_t i = 0; i < state.uploadItems.size(); ++i) state.uploadItems.at(i).targetUrl = target;
        job.uploadItems = &state.uploadItems;
    }
    job.setupItems = &state.setupItems;

    dialog.setJob(job);
    const bool succeeded = runDialog(runner, dialog, diagnostics);
    // Files the run downloaded but did not install are let go.
    for (std::size_t i = 0; i < state.setupItems.size(); ++i) state.setupItems.at(i).held.reset();
    diagnostics.note(diag::update, [&] { return std::string("Update ended: ") + (succeeded ? "true" : "false"); });
    return succeeded;
}

}  // namespace zu
