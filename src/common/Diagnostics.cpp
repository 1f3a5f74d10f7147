#include "common/Diagnostics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/DiagnosticLog.h"

namespace zu {

Diagnostics::Diagnostics(DiagnosticLog* log) : log_(log != nullptr && log->enabled() ? log : nullptr) {}

void Diagnostics::write(std::string_view category, std::string text) const {
    if (!log_) return;
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    log_->append(utcTimestamp(log_->utcMillis()) + " [" + std::string(category) + "] " + withoutCredentials(text));
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One word of a text, without the user information of the authority it names. A word
// with "://" has its authority after it; a word without one is read as an address
// without a scheme ("user:pass@host/path"), whose authority also ends at a back-slash
// so that Windows paths stay whole.
std::string wordWithoutCredentials(std::string_view word) {
    const std::size_t separator = word.find("://");
    const bool schemed = separator != std::string_view::npos;
    const std::size_t start = schemed ? separator + 3 : 0;
    const std::size_t end = std::min(word.find_first_of(schemed ? "/?#" : "/?#\\", start), word.size());
    // The last "@" of the authority ends the user information, whatever it holds.
    const std::size_t at = word.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return std::string(word);
    return std::string(word.substr(0, start)) + std::string(word.substr(start + at + 1));
}

}  // namespace

std::string withoutCredentials(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end])) ++end;
        out += wordWithoutCredentials(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string utcTimestamp(std::int64_t millis) {
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds(millis)};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{instant - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

}  // namespace zu
