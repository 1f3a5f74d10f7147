/*
 * Runs the control's setups evaluation against a machine built from a description and turns its
 * decisions into a readable report. evaluateOnMachine builds the in-memory registry, files and
 * installer with buildMachine, plus a clock that honours the described now and a policy store that
 * serves the described id and rollout policy. It then calls getXmlSetups, with every catalogue
 * request answered by the given text. ReportTrace receives each decision during that call.
 * explainEvaluation then reads the message, folder code, per-setup reasons and hold-backs that the
 * trace collected, together with the answered XML. applyTimeZone must run first, because both the
 * clock and localTime read the C library's zone.
 */
#include "Explain.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>

#include "catalog/CatalogMethods.h"
#include "common/EvaluationTrace.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "CommandLineReport.h"
#include "platform/memory/LocalProgram.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/PortableSystem.h"
#include "platform/portable/PugiXmlDom.h"

namespace zu::tool {

namespace {
// Formats as day-month-year with a 24-hour clock in the zone in force; for example, instant 0
// under TZ=UTC gives "01-01-1970 00:00:00", whose 19 characters plus the terminator fit the
// 32-byte buffer.
std::string localTime(std::int64_t instant) {
    const auto t = static_cast<std::time_t>(instant);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", &tm);
    return text;
}

// Only results 0 to 2 get a meaning here; any other comparison result is printed as "?".
const char* resultText(int code) {
    switch (code) {
        case 0: return "0 (acceptable)";
        case 1: return "1 (a required file is missing)";
        case 2: return "2 (a required folder is missing)";
        default: return "?";
    }
}

// Writes each decision as it comes; a folder's decisions are printed under the line of
// its comparison, which the evaluation reports last.
class ReportTrace final : public EvaluationTrace {
public:
    // Collects the report in the order the callbacks arrive; explainEvaluation appends its answer
    // lines to this same stream.
    std::ostringstream out;
    // Why each setup was switched on, keyed by setup id; only outdated files and missing mandatory
    // files add to it.
    std::map<std::string, std::vector<std::string>> reasonsBySetup;
    std::map<std::string, std::string> heldBack;  // setup id -> why this machine does not get it
    int message = 0;
    std::string messageReason;
    // Set only from folders compared by registry location; a nonzero value makes the report say
    // that no setup is offered.
    int folderCode = 0;

    void versionChosen(const std::string& version, bool fromRegistry) override {
        out << "version " << version << (fromRegistry ? " (the highest version subkey in the registry)"
                                                      : " (given as productVersion)")
            << "\n";
    }
    void catalogueRequested(const std::string& url) override { out << "request " << url << "\n"; }
    void productChecked(const std::string& code, int state) override {
        out << "product " << code << ": installation state " << state
            << (state == 5 ? " (installed)" : " (not installed for this user)") << "\n";
    }
    void uploadsProbed(const std::string& key, const std::string& folder, std::size_t listSize) override {
        out << "uploads: key \"" << key << "\", folder \"" << folder << "\": " << listSize
            << " file(s) in the upload list\n";
    }
    // Kept in pending_ instead of being written, so it appears indented under the folder line that
    // the comparison reports afterwards.
    void folderMissing(const std::string& folderText, bool required) override {
        pending_.push_back("folder \"" + folderText + "\" is missing" +
                           (required ? ", required: code 2" : ", not required: its content is skipped"));
    }
    void fileDecided(const FileDecision& d) override {
        std::string line = d.entryPath + ": ";
        const std::string setup = d.setupId.empty() ? std::string("no setup named") : "setup " + d.setupId + " switched on";
        switch (d.verdict) {
            case FileVerdict::UpToDate:
                line += "up to date (written " + localTime(d.fileInstant) + ", catalogue " + localTime(d.releaseInstant) + ")";
                break;
            case FileVerdict::Outdated:
                line += "older (written " + localTime(d.fileInstant) + ", catalogue " + localTime(d.releaseInstant) +
                        "): " + setup;
                addReason(d.setupId, d.foundPath + " is older than the catalogue");
                break;
            case FileVerdict::MissingRequired: line += "missing and required: code 1"; break;
            case FileVerdict::MissingMandatory:
                line += "missing and mandatory: " + setup;
                addReason(d.setupId, d.entryPath + " is missing and mandatory");
                break;
            case FileVerdict::MissingOptional: line += "missing, optional: entry dropped"; break;
        }
        // A foundPath that differs from entryPath means the file was located through its installer
        // component, so both are shown.
        if (!d.foundPath.empty() && d.foundPath != d.entryPath) line += " [found through its component at " + d.foundPath + "]";
        pending_.push_back(line);
    }
    // index is zero-based and is printed one-based. Flushing here places the folder's pending
    // decisions directly beneath its line. A path-sourced result leaves folderCode untouched.
    void folderCompared(std::size_t index, FolderSource source, const std::string& folderText, int result) override {
        out << "folder " << index + 1 << " by its " << (source == FolderSource::Path ? "path" : "registry location")
            << " \"" << folderText << "\": " << resultText(result) << "\n";
        flushPending();
        if (source == FolderSource::Registry) folderCode = result;
    }
    void setupHeldBack(const std::string& id, const std::string&, const std::string& reason) override {
        heldBack[id] = reason;
    }
    // A message ends the evaluation; explainEvaluation checks message first and then reports
    // nothing else.
    void answeredMessage(int id, const std::string& reason) override {
        flushPending();  // decisions of a walk that failed half-way
        message = id;
        messageReason = reason;
    }

private:
    void addReason(const std::string& setupId, std::string reason) {
        // A decision that names no setup has an empty id and adds no reason.
        if (!setupId.empty()) reasonsBySetup[setupId].push_back(std::move(reason));
    }
    void flushPending() {
        for (const std::string& line : pending_) out << "  " << line << "\n";
        pending_.clear();
    }
    std::vector<std::string> pending_;
};

// The described machine's id and rollout policy; nothing is made.
class DescribedPolicy final : public PolicyStore {
public:
    // Keeps a reference, so the description must outlive this store; evaluateOnMachine holds both
    // for the whole evaluation.
    explicit DescribedPolicy(const MachineDescription& machine) : machine_(machine) {}
    TrustSettings read() override { return {}; }
    std::optional<std::string> installId() override { return machine_.installId; }
    // Channels and ring come straight from the description. The pin is the prefix of a pins entry
    // whose product equals productName ignoring ASCII case; when several entries match, the last
    // one in map order wins.
    RolloutPolicy rolloutPolicy(const std::string& productName) override {
        RolloutPolicy policy{machine_.channels, machine_.updateRing, {}};
        for (const auto& [product, prefix] : machine_.pins)
            if (equalsIgnoreAsciiCase(product, productName)) policy.pin = prefix;
        return policy;
    }

private:
    const MachineDescription& machine_;
};

// Local times as the C library reads them; now as the description says, else the tool's.
class DescribedClock final : public LocalClock {
public:
    explicit DescribedClock(std::optional<std::int64_t> now) : now_(now) {}
    std::optional<std::int64_t> toInstant(const CivilTime& t) const override { return mktime_.toInstant(t); }
    // Without a described now, falls back to the base class's nowUtc.
    std::int64_t nowUtc() const override { return now_ ? *now_ : LocalClock::nowUtc(); }

private:
    MktimeClock mktime_;
    std::optional<std::int64_t> now_;
};

void listUploads(std::ostream& out, const ControlState& state) {
    for (std::size_t i = 0; i < state.uploadItems.size(); ++i)
        out << "  upload " << state.uploadItems.at(i).localPath << " (" << state.uploadItems.at(i).sizeKb << " Kb)\n";
}

// Returns ids in document order from catalog/setups; a setup without an id contributes an empty
// string.
std::vector<std::string> setupIds(const pugi::xml_node& catalog) {
    std::vector<std::string> ids;
    for (const pugi::xml_node& s : catalog.child("setups").children("setup")) ids.push_back(s.attribute("id").value());
    return ids;
}
}  // namespace

// setenv alone does not refresh the C library's zone; tzset makes localtime_r and later local
// conversions read the new TZ. An empty timeZone leaves the process's zone as it is.
void applyTimeZone(const MachineDescription& machine) {
    if (machine.timeZone.empty()) return;
    ::setenv("TZ", machine.timeZone.c_str(), 1);
    ::tzset();
}

std::string evaluateOnMachine(const std::string& catalogText, const MachineDescription& machine, ControlState& state,
                              EvaluationTrace* trace) {
    // The ports hold the addresses of these locals, so they are valid only until this function
    // returns, after getXmlSetups has finished.
    LocalProgram program(machine.appData);
    program.http.anyOther = MemoryWeb::Answer{200, {}, catalogText};  // every catalogue request
    PugiXmlFactory xml;
    DescribedClock clock(machine.now);
    // File times described in local time become instants here through clock, so the time zone in
    // force at this call decides them.
    const auto described = buildMachine(machine, clock);
    Utf8Locale locale;
    OpenSslDigests digests;
    DescribedPolicy policy(machine);
    const Ports ports = program
                            .on({.xml = &xml,
                                 .registry = &described->registry,
                                 .files = &described->files,
                                 .clock = &clock,
                                 .installer = &described->installer,
                                 .locale = &locale,
                                 .policy = &policy,
                                 .digests = &digests})
                            .build();
    // The control's properties and app-data folder go into state before the evaluation reads them.
    // state keeps what the evaluation leaves, such as upload items, for the caller.
    state.props = machine.control;
    state.tokens.appDataFolder = machine.appData;
    return getXmlSetups(state, ports, trace);
}

std::string explainEvaluation(const std::string& catalogText, const MachineDescription& machine) {
    BuiltinStrings strings;
    ControlState state;
    ReportTrace trace;
    const std::string answer = evaluateOnMachine(catalogText, machine, state, &trace);
    std::ostringstream& out = trace.out;

    // A message answer ends the report. Its text is loaded by id, the "<produto>" token is filled
    // with the product name, and newlines are flattened to keep it on one line.
    if (trace.message) {
        std::string text = strings.load(trace.message);
        replaceAll(text, "<produto>", state.workingProductName);
        replaceAll(text, "\n", " ");
        out << "answer: message " << trace.message << " \"" << text << "\"\n  because " << trace.messageReason << "\n";
        if (trace.message == sid::updatesUndetermined)
            out << "  (the evaluation stopped after the last decision above; lint names the catalogue's faults)\n";
        return out.str();
    }
    // The original is parsed for its setup ids and productCode, the answer for what is offered. A
    // load failure leaves an empty document, so the lookups below find nothing.
    pugi::xml_document original, answered;
    original.load_string(catalogText.c_str());
    answered.load_string(answer.c_str());
    const pugi::xml_node catalog = original.child("catalog");
    // Checked on the original: with no <setups> there is nothing for the answer to have filtered.
    if (!catalog.child("setups")) {
        out << "answer: the catalogue unchanged (it has no <setups>)\n";
        return out.str();
    }
    // Each <error> of the answer is printed as raw, unindented XML on its own line.
    if (trace.folderCode) {
        out << "answer: folder code " << trace.folderCode << "; no setup is offered; the server's description:\n";
        for (const pugi::xml_node& e : answered.child("catalog").child("errors").children("error")) {
            std::ostringstream xmlText;
            e.print(xmlText, "", pugi::format_raw);
            out << "  " << xmlText.str() << "\n";
        }
        listUploads(out, state);  // the answer keeps the upload section
        return out.str();
    }
    const std::vector<std::string> offered = setupIds(answered.child("catalog"));
    out << "answer: " << offered.size() << " setup(s) offered\n";
    for (const pugi::xml_node& s : answered.child("catalog").child("setups").children("setup")) {
        const std::string id = s.attribute("id").value();
        out << "  offered " << id << " \"" << s.attribute("name").value() << "\": ";
        // A setup with no recorded reason was offered by the catalogue itself, not because a file
        // needed it.
        const auto reasons = trace.reasonsBySetup.find(id);
        if (reasons == trace.reasonsBySetup.end()) out << "enable=\"1\" in the catalogue";
        else
            for (std::size_t i = 0; i < reasons->second.size(); ++i) out << (i ? "; " : "") << reasons->second[i];
        // This is the same folder-plus-name path the control downloads to; the two describers
        // below read the package kind from this name.
        const std::string path = state.tokens.appDataFolder + "\\" + s.attribute("name").value();
        out << "\n    installed with the command line " << describeCommandLine(path, s.attribute("args").value())
            << "\n";
        // productCode is read from the original catalogue, and only its presence matters: it
        // decides whether a patch's version can be checked.
        const std::string rule = describeSuccessRule(path, s.attribute("args").value(), s.attribute("version").value(),
                                                     static_cast<bool>(catalog.attribute("productCode")));
        if (!rule.empty()) out << "    counted as installed " << rule << "\n";
    }
    // Walks the original catalogue's ids so that each setup missing from the answer gets a line:
    // with the policy's reason if it was held back, otherwise as not needed.
    for (const std::string& id : setupIds(catalog)) {
        if (std::find(offered.begin(), offered.end(), id) != offered.end()) continue;
        if (const auto held = trace.heldBack.find(id); held != trace.heldBack.end())
            out << "  not offered " << id << ": held back on this machine: " << held->second << "\n";
        else
            out << "  not offered " << id << ": no file needs it and the catalogue does not enable it\n";
    }
    listUploads(out, state);
    return out.str();
}

}  // namespace zu::tool
