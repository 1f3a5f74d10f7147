#pragma once
// One finding of the catalogue tool, reported as "FILE:LINE: message", and the one-line
// summary that ends a command's report.
#include <string>
#include <vector>

namespace zu::tool {

struct Problem {
    int line = 0;          // 0: the file as a whole (a missing file, a folder)
    bool warning = false;  // reported, but does not fail the command
    std::string message;
};

using Problems = std::vector<Problem>;

// Sorted by line (stable), one per line of text: "file:line: [warning: ]message", or
// "file: [warning: ]message" for line 0.
std::string formatProblems(const std::string& file, Problems problems);
bool hasErrors(const Problems& problems);

// Errors and warnings of a whole command.
struct Tally {
    int errors = 0;
    int warnings = 0;
    void add(const Problems& problems);
};

// "ok: WHAT" (with the warnings counted when there are any), or
// "N error(s)[, N warning(s)]: WHAT".
std::string summaryLine(const Tally& tally, const std::string& what);

// "1 setups catalogue", "2 setups catalogues": a count and its noun.
std::string counted(int n, const std::string& noun);

}  // namespace zu::tool
