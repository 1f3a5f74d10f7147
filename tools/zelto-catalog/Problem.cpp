#include "Problem.h"

#include <algorithm>

namespace zu::tool {

std::string formatProblems(const std::string& file, Problems problems) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    std::string out;
    for (const Problem& p : problems)
        out += file + ":" + std::to_string(p.line) + ": " + (p.warning ? "warning: " : "") + p.message + "\n";
    return out;
}

bool hasErrors(const Problems& problems) {
    return std::any_of(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
}

}  // namespace zu::tool
