#pragma once
// The program's log lines to the machine's support log (when it is on) and to the file a
// deployment tool named with --log (always).
#include "common/DiagnosticLog.h"

namespace zu::cli {

class LogTee final : public DiagnosticLog {
public:
    // `extra` may be null: then only `machine`.
    LogTee(DiagnosticLog& machine, DiagnosticLog* extra) : machine_(machine), extra_(extra) {}
    bool enabled() const override { return machine_.enabled() || (extra_ && extra_->enabled()); }
    std::int64_t utcMillis() const override { return machine_.utcMillis(); }
    void append(const std::string& line) override {
        if (machine_.enabled()) machine_.append(line);
        if (extra_ && extra_->enabled()) extra_->append(line);
    }

private:
    DiagnosticLog& machine_;
    DiagnosticLog* extra_;
};

}  // namespace zu::cli
