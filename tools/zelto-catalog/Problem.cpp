/*
 * Formats problems as one line each, sorted by line, and turns errors and warnings into counts and
 * a closing summary. A problem counts as an error unless it is marked as a warning.
 */
#include "Problem.h"

#include <algorithm>

namespace zu::tool {

std::string formatProblems(const std::string& file, Problems problems) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    std::string out;
    for (const Problem& p : problems)
        out += file + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " +
               (p.warning ? "warning: " : "") + p.message + "\n";
    return out;
}

bool hasErrors(const Problems& problems) {
    return std::any_of(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
}

void Tally::add(const Problems& problems) {
    for (const Problem& p : problems) ++(p.warning ? warnings : errors);
}

// Only exactly 1 takes the singular, so 0 gives "0 errors".
std::string counted(int n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

std::string summaryLine(const Tally& tally, const std::string& what) {
    if (tally.errors == 0)
        return "ok: " + what + (tally.warnings ? " (" + counted(tally.warnings, "warning") + ")" : "") + "\n";
    return counted(tally.errors, "error") + (tally.warnings ? ", " + counted(tally.warnings, "warning") : "") + ": " +
           what + "\n";
}

}  // namespace zu::tool
