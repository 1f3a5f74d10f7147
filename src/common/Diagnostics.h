#pragma once
// What the core writes to the support log: one line per event, "time [category] text".
// Off (no log, or a log that is not enabled) nothing is composed: callers hand `note` a
// function that builds the text, called only when the line will be kept.
#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

class DiagnosticLog;

namespace diag {
inline constexpr const char* http = "http";
inline constexpr const char* verify = "verify";
inline constexpr const char* evaluation = "evaluation";
inline constexpr const char* installer = "installer";
inline constexpr const char* update = "update";
}  // namespace diag

class Diagnostics {
public:
    Diagnostics() = default;
    explicit Diagnostics(DiagnosticLog* log);

    bool enabled() const { return log_ != nullptr; }

    template <class Compose>
    void note(std::string_view category, Compose&& compose) const {
        if (log_) write(category, compose());
    }
    // Line breaks inside `text` become blanks (one event, one line), and every address in
    // it loses its credentials (see withoutCredentials).
    void write(std::string_view category, std::string text) const;

private:
    DiagnosticLog* log_ = nullptr;
};

// `text` with every address in it (each blank-separated word) stripped of the user name
// and password of its authority: "GET http://u:p@host/x?a=1" gives "GET http://host/x?a=1".
// Paths and queries are kept as they are.
std::string withoutCredentials(std::string_view text);

// "2026-12-12T17:19:04.123Z" for milliseconds since 1970 UTC.
std::string utcTimestamp(std::int64_t millis);

}  // namespace zu
