/*
 * Turns a civil time read as UTC into seconds since 1970-01-01. An out-of-range month is carried
 * into the year; days, hours, minutes and seconds are then added linearly.
 */
#include "platform/memory/UtcClock.h"

namespace zu {

namespace {

// Rounds toward minus infinity: floorDiv(-1, 12) is 0 - 1 = -1, where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days from 1970-01-01 to the first of `month` (1-12) of `year`, proleptic Gregorian.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month) {
    year -= month <= 2;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Check: 1970-01 gives year 1969, era 4 and dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::optional<std::int64_t> UtcClock::toInstant(const CivilTime& t) const {
    if (!toBrokenDownTime(t)) return std::nullopt;
    const std::int64_t monthIndex = static_cast<std::int64_t>(t.month) - 1;
    const std::int64_t year = t.year + floorDiv(monthIndex, 12);
    // Month 0 gives index -1, so the year drops by one and the month becomes 12; month 13 gives
    // the next year's month 1.
    const std::int64_t month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    const std::int64_t days = daysFromCivil(year, month) + t.day - 1;
    return days * 86400 + static_cast<std::int64_t>(t.hour) * 3600 + static_cast<std::int64_t>(t.minute) * 60 + t.second;
}

}  // namespace zu
