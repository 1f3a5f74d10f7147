#pragma once
// The support log as the program keeps it: the control's own lines, each tagged with the
// program's name so that they stand apart from a page's in the same file.
#include <string>

#include "common/DiagnosticLog.h"

namespace zu::cli {

class TaggedLog final : public DiagnosticLog {
public:
    TaggedLog(DiagnosticLog& inner, std::string tag) : inner_(inner), tag_(std::move(tag)) {}
    bool enabled() const override { return inner_.enabled(); }
    std::int64_t utcMillis() const override { return inner_.utcMillis(); }
    void append(const std::string& line) override { inner_.append(tag_ + " " + line); }

private:
    DiagnosticLog& inner_;
    std::string tag_;
};

}  // namespace zu::cli
