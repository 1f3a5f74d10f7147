/*
 * Implements the evaluation trace by turning each callback into one line on the evaluation channel
 * of the diagnostics. Each line is handed to note as a lambda that builds the text, not as ready
 * text. Keys, folders and paths are wrapped in double quotes, so an empty or space-padded value
 * stays visible in the log. Verdicts are worded through a small lookup table.
 */
#include "catalog/EvaluationLog.h"

#include "common/Text.h"

namespace zu {
namespace {

struct VerdictRow {
    FileVerdict verdict;
    const char* text;
};
// Lookup by linear scan; a verdict not listed here is logged as "?".
constexpr VerdictRow kVerdicts[] = {
    {FileVerdict::UpToDate, "same or newer than the catalogue"},
    {FileVerdict::Outdated, "older than the catalogue"},
    {FileVerdict::MissingRequired, "missing, required"},
    {FileVerdict::MissingMandatory, "missing, mandatory"},
    {FileVerdict::MissingOptional, "missing, optional"},
};

const char* verdictText(FileVerdict verdict) {
    for (const VerdictRow& row : kVerdicts)
        if (row.verdict == verdict) return row.text;
    return "?";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void EvaluationLog::versionChosen(const std::string& version, bool fromRegistry) {
    diagnostics_.note(diag::evaluation, [&] {
        return "version " + version + (fromRegistry ? " (installed, from the registry)" : " (given by the page)");
    });
}

void EvaluationLog::productChecked(const std::string& productCode, int state) {
    diagnostics_.note(diag::evaluation,
                      [&] { return "product " + productCode + ": installer state " + decimal(state); });
}

void EvaluationLog::uploadsProbed(const std::string& key, const std::string& folder, std::size_t listSize) {
    diagnostics_.note(diag::evaluation, [&] {
        return "uploads from key " + quoted(key) + ", folder " + quoted(folder) + ": " +
               decimal(static_cast<std::int64_t>(listSize)) + " file(s) listed";
    });
}

void EvaluationLog::folderMissing(const std::string& folderText, bool required) {
    diagnostics_.note(diag::evaluation, [&] {
        return "folder " + quoted(folderText) + " missing" + (required ? ", required" : ", not required");
    });
}

void EvaluationLog::fileDecided(const FileDecision& d) {
    diagnostics_.note(diag::evaluation, [&] {
        std::string text = "file " + quoted(d.entryPath) + ": " + verdictText(d.verdict);
        // A file that was not found has no found path, so the written and catalogue times appear
        // only for files found on disk.
        if (!d.foundPath.empty()) {
            // The found location is shown only when it differs from the catalogue entry, for
            // example after a folder alternative matched.
            if (d.foundPath != d.entryPath) text += ", found at " + quoted(d.foundPath);
            // Both instants are multiplied by 1000 before being given to utcTimestamp.
            text += ", written " + utcTimestamp(d.fileInstant * 1000) + ", catalogue " +
                    utcTimestamp(d.releaseInstant * 1000);
        }
        // The setup appears only when the decision names one.
        if (!d.setupId.empty()) text += ", setup " + d.setupId;
        return text;
    });
}

void EvaluationLog::folderCompared(std::size_t index, FolderSource source, const std::string& folderText, int result) {
    diagnostics_.note(diag::evaluation, [&] {
        // The index is zero-based and logged one-based, so the first dir reads "dir 1". Path and
        // registry attempts on the same dir share that number.
        return "dir " + decimal(static_cast<std::int64_t>(index + 1)) +
               (source == FolderSource::Path ? " by its path " : " by its registry location ") + quoted(folderText) +
               ": code " + decimal(result);
    });
}

void EvaluationLog::answeredMessage(int messageId, const std::string& reason) {
    diagnostics_.note(diag::evaluation, [&] { return "answered message " + decimal(messageId) + ": " + reason; });
}

void EvaluationLog::setupHeldBack(const std::string& id, const std::string& name, const std::string& reason) {
    diagnostics_.note(diag::evaluation, [&] { return "setup " + id + " " + quoted(name) + " held back: " + reason; });
}

void EvaluationLog::answeredSetups(const std::vector<std::string>& offered) {
    diagnostics_.note(diag::evaluation, [&] {
        std::string list;
        // Joins the entries with commas: {"7 A", "9 B"} gives "7 A, 9 B".
        for (const std::string& setup : offered) list += (list.empty() ? "" : ", ") + setup;
        return "answered the catalogue evaluated: " + decimal(static_cast<std::int64_t>(offered.size())) +
               " setup(s) offered" + (list.empty() ? std::string() : ": " + list);
    });
}

void EvaluationLog::answeredAsServed(int folderCode) {
    diagnostics_.note(diag::evaluation, [&] {
        // Code 0 is the folder-ok code, which callers pass when the catalogue has no setups. Any
        // other code means the answer carries the server's error text for that code.
        return folderCode == 0 ? std::string("answered the catalogue as received (it has no setups)")
                               : "answered the server's description of error " + decimal(folderCode);
    });
}

}  // namespace zu
