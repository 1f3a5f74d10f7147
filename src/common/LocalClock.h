#pragma once
// Port: reading a local calendar date and time as an instant (the C `mktime` rules).
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

namespace zu {

struct CivilTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class LocalClock {
public:
    virtual ~LocalClock() = default;
    // Seconds since 1970-01-01 UTC of the local time `t`, fields normalised as mktime
    // normalises them (month 13, day 32...) and daylight saving decided by the calendar
    // for that date. Nothing when the conversion fails.
    virtual std::optional<std::int64_t> toInstant(const CivilTime& t) const = 0;
    // Now, in seconds since 1970-01-01 UTC (the system's clock unless a test sets it).
    virtual std::int64_t nowUtc() const {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// The C runtime's broken-down form of `t`, for the mktime family (daylight saving left
// to the calendar); nothing when the year does not fit the form's counting from 1900.
std::optional<std::tm> toBrokenDownTime(const CivilTime& t);

}  // namespace zu
