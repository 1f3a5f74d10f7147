#pragma once
// Port: the support log a machine may switch on. The core composes every line (time,
// category, text) and asks `enabled` before composing anything, so a log that is off
// costs one call. Lines never leave the machine.
#include <cstdint>
#include <string>

namespace zu {

class DiagnosticLog {
public:
    virtual ~DiagnosticLog() = default;
    virtual bool enabled() const = 0;
    // Now, in milliseconds since 1970-01-01 UTC.
    virtual std::int64_t utcMillis() const = 0;
    // Keeps one composed line (given without its line end). Never throws: a line that
    // cannot be kept is lost, and the run goes on as if the log were off.
    virtual void append(const std::string& line) = 0;
};

}  // namespace zu
