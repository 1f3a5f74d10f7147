// GetXMLSetups: the setups catalogue of the installed product, reduced to the setups that
// apply to this machine, or an error catalogue.
#include <exception>
#include <memory>
#include <optional>

#include "catalog/CatalogMethods.h"
#include "common/EvaluationTrace.h"
#include "catalog/LoadCatalog.h"
#include "catalog/MachineRollout.h"
#include "catalog/RequestUrl.h"
#include "common/ComError.h"
#include "common/Installer.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "state/ControlState.h"
#include "state/Ports.h"
#include "inspect/CompareFolder.h"
#include "inspect/InstalledVersion.h"
#include "inspect/RegistryProbes.h"
#include "common/WebAddress.h"
#include "common/VendorKey.h"

namespace zu {

namespace {

// The longest text of alternatives between "{" and "}" in a `defaultdir`.
constexpr std::size_t kMaxAlternativesChars = 199;

// An answer that ends the evaluation early; none: the evaluation goes on.
using EarlyAnswer = std::optional<std::string>;

// Texts loaded once per call, so the error paths do not load strings themselves.
struct Messages {
    std::string noVersion, noCatalog, undetermined;
};

Messages loadMessages(const Strings& strings, const std::string& productName) {
    Messages m{strings.load(sid::noInstalledVersion), strings.load(sid::catalogUnavailable),
               strings.load(sid::updatesUndetermined)};
    // Only the first two messages name the product; the "undetermined" text is used as loaded.
    replaceAll(m.noVersion, "<produto>", productName);
    replaceAll(m.noCatalog, "<produto>", productName);
    return m;
}

// The folders a `defaultdir` names: "pre{A|B}post" gives "preApost" and "preBpost"
// (empty alternatives skipped). Without both braces, the text itself; with "}" before
// "{", none. Alternatives longer than the limit name no folder at all: probing a cut
// name would only look in a folder the server never meant.
std::vector<std::string> folderAlternatives(const std::string& folder) {
    // Only the first "{" and the first "}" count, so any later braces stay in the folder text.
    const auto open = folder.find('{');
    const auto close = folder.find('}');
    if (open == std::string::npos || close == std::string::npos) return {folder};
    if (close < open) return {};
    const std::string inner = folder.substr(open + 1, close - open - 1);
    // The limit applies to the text between the braces only, not to the prefix or suffix.
    if (inner.size() > kMaxAlternativesChars) return {};
    std::vector<std::string> folders;
    std::size_t start = 0;
    // `<=` lets the alternative after the last bar be read. For "C:\{App|Old}" the loop pushes
    // "C:\App" at bar 3 and "C:\Old" at bar 7, then stops at start 8. "{A||B}" skips the empty
    // middle alternative.
    while (start <= inner.size()) {
        auto bar = inner.find('|', start);
        if (bar == std::string::npos) bar = inner.size();
        if (bar > start)
            folders.push_back(folder.substr(0, open) + inner.substr(start, bar - start) + folder.substr(close + 1));
        start = bar + 1;
    }
    return folders;
}

// Runs the steps of one evaluation in a fixed order on the shared control state. A step either
// returns an answer that ends everything, or fills state fields that later steps read: the
// version, the registry path, and the catalog, setups, dirs, uploading and errors elements.
class SetupsEvaluation {
public:
    SetupsEvaluation(ControlState& state, const Ports& ports, const Messages& messages, EvaluationTrace& trace)
        : s_(state), p_(ports), m_(messages), trace_(trace) {}

    // The answer. Failures raise (ComError or another exception); answers do not.
    std::string evaluate() {
        // The version comes first because both the registry path and the request URL contain it.
        if (EarlyAnswer answer = chooseVersion()) return *answer;
        // Built from the product name and version, for example vendor key + name + "\" + "2.1".
        // Tokens substitute it later in upload keys and registry locations.
        s_.tokens.productRegistryPath = std::string(kVendorKey) + s_.workingProductName + "\\" + s_.effectiveVersion;

        if (EarlyAnswer answer = fetch()) return *answer;
        // A catalogue without setups goes back untouched. Passing folderOk makes the log read "it
        // has no setups".
        if (s_.setups.empty()) {
            trace_.answeredAsServed(folderOk);
            return s_.catalogDocument.xml();
        }

        // The installation check needs the catalogue's productCode, so it can only run after the
        // fetch.
        if (EarlyAnswer answer = checkProductCode()) return *answer;
        const XmlNode registryOverride = s_.dirs.attribute("registry");
        // The dirs element may replace the registry path. This has to happen before collectUploads
        // and compareFolders, which read the path through the tokens.
        if (!registryOverride.empty()) s_.tokens.productRegistryPath = registryOverride.text();
        const XmlNode prodId = s_.catalog.attribute("prodId");
        s_.productId = prodId.empty() ? std::string() : prodId.text();

        if (!s_.uploading.empty()) collectUploads();
        if (const int code = compareFolders(); code != folderOk) return folderErrorAnswer(code);
        return evaluatedAnswer();
    }

private:
    std::string answerError(int messageId, const std::string& message, const std::string& reason) {
        trace_.answeredMessage(messageId, reason);
        return makeErrorCatalog(message);
    }

    EarlyAnswer chooseVersion() {
        s_.effectiveVersion = s_.props.productVersion;
        if (s_.effectiveVersion.empty()) {
            const std::string installed = findInstalledVersion(p_.registry, s_.workingProductName);
            if (installed == noInstalledVersion)
                return answerError(sid::noInstalledVersion, m_.noVersion, "no version subkey under the product key");
            s_.effectiveVersion = installed;
        }
        // fromRegistry is true exactly when the page gave no version.
        trace_.versionChosen(s_.effectiveVersion, s_.props.productVersion.empty());
        return std::nullopt;
    }

    EarlyAnswer fetch() {
        const std::string url =
            setupsRequestUrl(s_.props.catalogURL, s_.workingProductName, s_.effectiveVersion, p_.locale);
        trace_.catalogueRequested(canonicalWebUrl(url));
        // A refused address raises like an unreachable server: the "undetermined" answer.
        // A catalogue the machine's keys refuse is a catalogue not obtained.
        switch (loadControlCatalog(s_, p_, url, "product:" + s_.workingProductName)) {
            case LoadOutcome::Loaded: break;
            case LoadOutcome::Refused:
                return answerError(sid::catalogUnavailable, m_.noCatalog, "the catalogue is refused by the machine's CatalogKeys (" + s_.catalogRefusal + ")");
            case LoadOutcome::ParseFailure:
                return answerError(sid::catalogUnavailable, m_.noCatalog, "the catalogue is not well-formed XML");
        }
        const XmlDocument& doc = s_.catalogDocument;
        s_.catalog = doc.selectSingleNode("catalog").asElement();
        // Whether `setups` is empty is what evaluate() tests next; the other handles are read by
        // later steps.
        s_.setups = doc.selectSingleNode("catalog/setups").asElement();
        s_.dirs = doc.selectSingleNode("catalog/dirs").asElement();
        s_.uploading = doc.selectSingleNode("catalog/uploading").asElement();
        s_.errors = doc.selectSingleNode("catalog/errors").asElement();
        return std::nullopt;
    }

    EarlyAnswer checkProductCode() {
        const XmlNode code = s_.catalog.attribute("productCode");
        if (code.empty()) {
            // Cleared so that a product code left in the state by an earlier call is not passed to
            // the folder comparison.
            s_.productCode.clear();
            return std::nullopt;
        }
        s_.productCode = code.text();
        const int state = p_.installer.queryProductState(s_.productCode);
        trace_.productChecked(s_.productCode, state);
        // Any state but installed ends the evaluation with the "catalogue unavailable" message.
        if (state != msi::stateInstalled)
            return answerError(sid::catalogUnavailable, m_.noCatalog, "product " + s_.productCode + " is not installed");
        return std::nullopt;
    }

    void collectUploads() {
        for (const XmlNode& files : s_.uploading.selectNodes("files")) {
            std::string key = files.attribute("reg").text();
            std::string folder = files.attribute("defaultdir").text();
            const std::string targetUrl = s_.props.uploadURL;
            // Tokens are replaced before the split, so the braces are read from the substituted
            // text.
            s_.tokens.substitute(folder, &p_.locale);
            s_.tokens.substitute(key, &p_.locale);
            for (const std::string& alternative : folderAlternatives(folder)) {
                collectUploadFiles(p_.registry, p_.files, p_.locale, s_.uploadItems, key, alternative, targetUrl);
                // uploadItems grows across all entries, so the logged count is a running total,
                // not the files of this folder alone.
                trace_.uploadsProbed(key, alternative, s_.uploadItems.size());
            }
        }
        if (s_.uploadItems.empty()) {
            // With nothing to upload, the element leaves the answer and the handle is reset, so
            // later steps see no uploading element.
            s_.catalogDocument.selectSingleNode("catalog").removeChild(s_.uploading);
            s_.uploading = XmlNode();
        }
    }

    // The error code of the first `dir` that neither its path nor its registry folder
    // makes acceptable; 0 when all are.
    int compareFolders() {
        // One memo serves every dir of this walk.
        FolderWalkMemo memo(s_.setups);
        const FolderComparison ctx{p_.files, p_.clock, p_.installer, s_.productCode, s_.setups, &memo, trace_};
        std::size_t index = 0;
        for (const XmlNode& item : s_.dirs.selectNodes("dir")) {
            // The index advances for skipped dirs too, so logged numbers match the dir's position
            // in the catalogue.
            const std::size_t dirIndex = index++;
            const XmlNode dir = requireElement(item);
            const XmlNode path = dir.attribute("path");
            const std::string folderText = path.empty() ? std::string() : path.text();
            const XmlNode registry = dir.attribute("registry");
            const std::string registryFolder =
                registry.empty() ? std::string()
                                 : readRegistryLocation(p_.registry, s_.tokens, p_.locale, registry.text());
            // A dir with neither a path nor a registry location is not checked at all.
            if (folderText.empty() && registryFolder.empty()) continue;
            const int byPath = compareFolder(ctx, dir, folderText);
            trace_.folderCompared(dirIndex, FolderSource::Path, folderText, byPath);
            if (byPath == folderOk) continue;
            const int byRegistry = compareFolder(ctx, dir, registryFolder);
            trace_.folderCompared(dirIndex, FolderSource::Registry, registryFolder, byRegistry);
            // The path is tried first and the registry only when it fails. The registry's code is
            // returned even if the path gave another, so path 3 and registry 5 answer 5.
            if (byRegistry != folderOk) return byRegistry;
        }
        return folderOk;
    }

    static XmlNode requireElement(const XmlNode& node) {
        XmlNode element = node.asElement();
        // The ComError reaches getXmlSetups and becomes the "undetermined" answer.
        if (element.empty()) throw ComError(hr::pointer, "dir item is not an element");
        return element;
    }

    // Only the server's `error` elements for `code`; no setups, no dirs.
    std::string folderErrorAnswer(int code) {
        // Ids are compared as decimal text, so code 12 keeps only id="12", and id="012" is
        // removed.
        const std::string id = decimal(code);
        for (const XmlNode& error : s_.errors.selectNodes("error"))
            if (error.attribute("id").text() != id) s_.errors.removeChild(error);
        const XmlNode root = s_.catalogDocument.documentElement();
        // The answer keeps only the catalogue's remaining parts and the filtered errors.
        root.removeChild(s_.setups);
        root.removeChild(s_.dirs);
        trace_.answeredAsServed(code);
        return s_.catalogDocument.xml();
    }

    // Only the setups switched on and meant for this machine; no dirs, no errors.
    std::string evaluatedAnswer() {
        MachineRollout rollout(p_, s_.workingProductName);
        for (const XmlNode& setup : s_.setups.selectNodes("setup")) {
            const XmlNode enable = setup.attribute("enable");
            // Only an exact "1" switches a setup on. A missing or other value removes it without a
            // trace line.
            if (enable.empty() || enable.text() != "1") {
                s_.setups.removeChild(setup);
                continue;
            }
            const RolloutVerdict verdict = rollout.decide(setup);
            if (verdict.offered) continue;
            s_.setups.removeChild(setup);
            // Only held-back setups are traced with the rollout's reason; offered ones are listed
            // once at the end.
            trace_.setupHeldBack(setup.getAttribute("id").value_or("?"), setup.getAttribute("name").value_or(""),
                                 verdict.reason);
        }
        const XmlNode root = s_.catalogDocument.documentElement();
        root.removeChild(s_.dirs);
        root.removeChild(s_.errors);
        // The list of offered setups is built only when someone listens, so the default listener
        // costs nothing here.
        if (trace_.listening()) {
            std::vector<std::string> offered;
            for (const XmlNode& setup : s_.setups.selectNodes("setup"))
                offered.push_back(setup.getAttribute("id").value_or("?") + " " + setup.getAttribute("name").value_or(""));
            trace_.answeredSetups(offered);
        }
        return s_.catalogDocument.xml();
    }

    ControlState& s_;
    const Ports& p_;
    const Messages& m_;
    EvaluationTrace& trace_;
};

}  // namespace

std::string getXmlSetups(ControlState& state, const Ports& ports, EvaluationTrace* trace) {
    NoEvaluationTrace nobody;
    // A do-nothing listener stands in for a null trace, so the evaluation never tests for null.
    EvaluationTrace& listener = trace != nullptr ? *trace : nobody;
    // Set before the messages are loaded, because they substitute this name.
    state.workingProductName = state.props.productName;
    const Messages messages = loadMessages(ports.strings, state.workingProductName);
    try {
        return SetupsEvaluation(state, ports, messages, listener).evaluate();
    } catch (const std::exception& failure) {
        // Any failure of the evaluation (a document call, an empty handle, a malformed
        // entry, the transport) leaves the page with the "could not determine" catalogue.
        listener.answeredMessage(sid::updatesUndetermined, failure.what());
        // Gives the same answer whatever the failure; the cause goes only to the trace.
        return makeErrorCatalog(messages.undetermined);
    }
}

}  // namespace zu
