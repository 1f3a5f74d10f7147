/*
 * Fills the C runtime's broken-down time from a civil date for mktime-style conversion, refusing
 * years its form cannot hold.
 */
#include "common/LocalClock.h"

#include <limits>

namespace zu {

std::optional<std::tm> toBrokenDownTime(const CivilTime& t) {
    // Below INT_MIN + 1900, subtracting 1900 would overflow int.
    if (t.year < std::numeric_limits<int>::min() + 1900) return std::nullopt;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // the calendar decides daylight saving
    return tm;
}

}  // namespace zu
