#pragma once
// The log file a deployment tool names with `--log FILE`: every line of the run appended,
// in UTF-8 with CR LF, the file opened for each line and shared with readers (a tool may
// follow it while the program runs). A line that cannot be written is lost, as in the
// machine's log.
#include <string>

#include "common/DiagnosticLog.h"

namespace zu::win {

class AppendedLog final : public DiagnosticLog {
public:
    explicit AppendedLog(std::wstring path) : path_(std::move(path)) {}
    bool enabled() const override { return !path_.empty(); }
    std::int64_t utcMillis() const override;
    void append(const std::string& line) override;

private:
    std::wstring path_;
};

}  // namespace zu::win
