/*
 * Compares a catalogue folder tree against the disk, pruning the document and enabling setups as
 * it goes. walk recurses through dir elements under a depth limit. compareFile looks each entry up
 * first by its installer component path and then by its catalogue path. The first required miss
 * stops the whole walk. Setup switching and release-time parsing go either straight to the
 * document and clock or through a FolderWalkMemo that caches both for one evaluation.
 */
#include "inspect/CompareFolder.h"

#include "common/EvaluationTrace.h"
#include "common/ComError.h"
#include "common/Installer.h"
#include "common/Text.h"
#include "inspect/CatalogTime.h"
#include "inspect/FilePaths.h"

namespace zu {

namespace {
// Passed in as the buffer length and read back as the length of the returned path.
constexpr std::uint32_t kComponentPathChars = 1024;

// An attribute's text, or `fallback` when the element has no such attribute.
std::string attributeOr(const XmlNode& element, const char* name, const char* fallback) {
    const XmlNode attr = element.attribute(name);
    return attr.empty() ? std::string(fallback) : attr.text();
}

// The installer's form of a registry key path: "0" + root digit + ":\".
bool isRegistryKeyPath(const std::string& path) {
    // The size check keeps compare in range; e.g. "02:\Software\X" matches, while "C:\Program
    // Files" fails at the first character.
    return path.size() >= 4 && path[0] == '0' && path.compare(2, 2, ":\\") == 0;
}

// enable="1" on a setup element, added or replaced.
void switchOn(const XmlNode& setup) {
    const XmlNode enable = setup.attribute("enable");
    if (!enable.empty())
        enable.setText("1");
    else
        setup.setAttribute("enable", "1");
}

void requireSelectableId(const XmlNode& setups, const std::string& setupId) {
    if (setups.empty()) throw ComError(hr::pointer, "no setups section");
    // A quote would end the pattern's literal early: refuse the id here rather than hand
    // the DOM a broken pattern (some implementations crash on it instead of failing).
    if (setupId.find('\'') != std::string::npos)
        throw ComError(hr::invalidArg, "setup id breaks the selection pattern: " + setupId);
}

void switchOnSetupOf(const FolderComparison& ctx, const XmlNode& entry) {
    const XmlNode setup = entry.attribute("setup");
    if (setup.empty()) return;
    // Without a memo, each switch runs a fresh selection over the setups section; an entry naming
    // an unknown setup is ignored either way.
    if (!ctx.memo) {
        enableSetup(ctx.setups, setup.text());
        return;
    }
    const XmlNode found = ctx.memo->setupById(setup.text());
    if (!found.empty()) switchOn(found);
}

std::int64_t releaseInstantOf(const FolderComparison& ctx, const XmlNode& entry) {
    const std::string text = entry.attribute("lastmodified").text();
    // Text without six numbers makes catalogInstant throw, which aborts the whole walk.
    return ctx.memo ? ctx.memo->releaseInstant(ctx.clock, text) : catalogInstant(ctx.clock, text);
}

void tell(const FolderComparison& ctx, const XmlNode& entry, FileDecision decision) {
    const XmlNode setup = entry.attribute("setup");
    if (!setup.empty()) decision.setupId = setup.text();
    ctx.trace.fileDecided(decision);
}

// A file entry: compares times when the file exists, or applies `required`/`mandatory`.
// Returns true when the walk must end with requiredFileMissing.
bool compareFile(const FolderComparison& ctx, const XmlNode& folder, const XmlNode& entry,
                 const std::string& entryPath) {
    // An entry with a componentGUID is looked up first where the installer put that component.
    // Only when that yields nothing is the catalogue path searched, and foundPath records which
    // one matched for the trace.
    const XmlNode component = entry.attribute("componentGUID");
    const std::string componentPath =
        component.empty() ? std::string() : findComponentPath(ctx.installer, ctx.productCode, component.text());

    std::optional<FileEntry> file;
    const std::string* foundPath = &componentPath;
    if (!componentPath.empty()) file = searchFirst(ctx.files, componentPath);
    if (!file) {
        file = searchFirst(ctx.files, entryPath);
        foundPath = &entryPath;
    }

    if (file) {
        const std::int64_t fileInstant = file->lastWriteUtc;
        const std::int64_t releaseInstant = releaseInstantOf(ctx, entry);
        // Only a strictly later release counts as outdated: against a file written at instant
        // 1000, a release time of 1000 is up to date and the entry is removed, while 1001 is
        // outdated.
        const bool outdated = releaseInstant > fileInstant;
        if (outdated)
            switchOnSetupOf(ctx, entry);
        else
            folder.removeChild(entry);
        if (ctx.trace.listening())
            tell(ctx, entry, {entryPath, *foundPath, outdated ? FileVerdict::Outdated : FileVerdict::UpToDate,
                              fileInstant, releaseInstant, {}});
        return false;
    }
    // A missing required file stops the walk with its entry left in place and no setup switched
    // on.
    if (attributeOr(entry, "required", "0") != "0") {
        if (ctx.trace.listening()) tell(ctx, entry, {entryPath, {}, FileVerdict::MissingRequired, 0, 0, {}});
        return true;
    }
    const bool mandatory = attributeOr(entry, "mandatory", "0") != "0";
    if (mandatory)
        switchOnSetupOf(ctx, entry);
    else
        folder.removeChild(entry);
    if (ctx.trace.listening())
        tell(ctx, entry,
             {entryPath, {}, mandatory ? FileVerdict::MissingMandatory : FileVerdict::MissingOptional, 0, 0, {}});
    return false;
}

int walk(const FolderComparison& ctx, const XmlNode& folder, std::string folderText, int depth) {
    if (depth > maxFolderDepth) throw ComError(hr::fail, "folder tree nested too deeply");
    trimTrailing(folderText, '\\');
    // A missing folder is reported to the trace whether or not it is listening, and its entries
    // are left untouched in the document.
    if (folderText.empty() || !searchFirst(ctx.files, folderText)) {
        const bool required = attributeOr(folder, "required", "0") != "0";
        ctx.trace.folderMissing(folderText, required);
        return required ? requiredFolderMissing : folderOk;
    }

    // A snapshot: removing entries below does not change what is visited.
    for (const XmlNode& child : folder.selectNodes("*")) {
        const std::string elementName = child.nodeName();
        // Any child that is not a dir element is handled as a file entry; e.g. folder "C:\App" and
        // name "a.dll" give "C:\App\a.dll".
        const std::string childPath = folderText + "\\" + child.attribute("name").text();
        if (elementName == "dir") {
            const int result = walk(ctx, child, childPath, depth + 1);
            // The first non-ok result from a subfolder ends this folder too, leaving its later
            // siblings unexamined.
            if (result != folderOk) return result;
        } else if (compareFile(ctx, folder, child, childPath)) {
            return requiredFileMissing;
        }
    }
    return folderOk;
}
}  // namespace

int compareFolder(const FolderComparison& ctx, const XmlNode& folder, std::string folderText) {
    // Depth starts at 1, so the top folder and up to 63 levels of dir below it are walked.
    return walk(ctx, folder, std::move(folderText), 1);
}

std::string findComponentPath(Installer& installer, const std::string& productCode,
                              const std::string& componentCode) {
    if (productCode.empty() || componentCode.empty()) return {};
    std::string path;
    std::uint32_t length = kComponentPathChars;
    const int state = installer.getComponentPath(productCode, componentCode, path, length);
    // Only a locally installed or run-from-source component counts. The path is then cut to the
    // reported length, and a registry key path counts as no file.
    if ((state != msi::stateLocal && state != msi::stateSource) || length == 0) return {};
    if (path.size() > length) path.resize(length);
    if (isRegistryKeyPath(path)) return {};
    return path;
}

bool enableSetup(const XmlNode& setups, const std::string& setupId) {
    requireSelectableId(setups, setupId);
    const XmlNode setup = setups.selectSingleNode("setup[@id='" + setupId + "']").asElement();
    if (setup.empty()) return false;
    switchOn(setup);
    return true;
}

XmlNode FolderWalkMemo::setupById(const std::string& id) {
    requireSelectableId(setups_, id);
    if (!indexed_) {
        // Document order: the first setup with an id keeps it, as the selection would.
        for (const XmlNode& node : setups_.selectNodes("setup")) {
            const XmlNode setup = node.asElement();
            if (setup.empty()) continue;
            const XmlNode idAttribute = setup.attribute("id");
            if (!idAttribute.empty()) byId_.try_emplace(idAttribute.text(), setup);
        }
        indexed_ = true;
    }
    const auto it = byId_.find(id);
    return it == byId_.end() ? XmlNode() : it->second;
}

std::int64_t FolderWalkMemo::releaseInstant(const LocalClock& clock, const std::string& text) {
    // The cache is keyed by exact text, so two spellings of the same time are converted
    // separately.
    if (const auto it = instants_.find(text); it != instants_.end()) return it->second;
    const std::int64_t instant = catalogInstant(clock, text);
    instants_.emplace(text, instant);
    return instant;
}

}  // namespace zu
