#pragma once
// One finding of the catalogue tool, reported as "FILE:LINE: message".
#include <string>
#include <vector>

namespace zu::tool {

struct Problem {
    int line = 0;
    bool warning = false;  // reported, but does not fail the command
    std::string message;
};

using Problems = std::vector<Problem>;

// Sorted by line (stable), one per line of text: "file:line: [warning: ]message".
std::string formatProblems(const std::string& file, Problems problems);
bool hasErrors(const Problems& problems);

}  // namespace zu::tool
