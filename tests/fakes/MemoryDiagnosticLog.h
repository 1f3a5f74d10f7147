#pragma once
// A support log kept in memory at a fixed time; switched on unless the test says otherwise.
#include <algorithm>
#include <string>
#include <vector>

#include "common/DiagnosticLog.h"

namespace zu::test {

struct MemoryDiagnosticLog final : DiagnosticLog {
    bool on = true;
    std::int64_t millis = 1765559944123;  // 2025-12-12T17:19:04.123Z
    std::vector<std::string> lines;

    bool enabled() const override { return on; }
    std::int64_t utcMillis() const override { return millis; }
    void append(const std::string& line) override { lines.push_back(line); }

    // The texts of the lines of `category`, in order, without time and category.
    std::vector<std::string> texts(const std::string& category) const {
        const std::string tag = " [" + category + "] ";
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (const auto at = line.find(tag); at != std::string::npos) out.push_back(line.substr(at + tag.size()));
        return out;
    }
    bool mentions(const std::string& fragment) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
    }
};

}  // namespace zu::test
