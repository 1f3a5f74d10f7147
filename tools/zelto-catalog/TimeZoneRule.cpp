#include "TimeZoneRule.h"

#include <cstdio>
#include <cstdlib>

namespace zu::tool {

namespace {
// POSIX offsets count west of UTC, like the Windows bias: "-1" is an hour east.
std::string offsetText(int minutesWest) {
    const int m = std::abs(minutesWest);
    char text[16];
    if (m % 60)
        std::snprintf(text, sizeof text, "%s%d:%02d", minutesWest < 0 ? "-" : "", m / 60, m % 60);
    else
        std::snprintf(text, sizeof text, "%s%d", minutesWest < 0 ? "-" : "", m / 60);
    return text;
}

// "<+0530>": the offset east of UTC, which needs no table of zone names.
std::string nameOf(int minutesWest) {
    const int m = std::abs(minutesWest);
    char text[16];
    if (m % 60)
        std::snprintf(text, sizeof text, "<%c%02d%02d>", minutesWest > 0 ? '-' : '+', m / 60, m % 60);
    else
        std::snprintf(text, sizeof text, "<%c%02d>", minutesWest > 0 ? '-' : '+', m / 60);
    return text;
}

std::string changeText(const ZoneChange& c) {
    char text[48];
    std::snprintf(text, sizeof text, ",M%d.%d.%d/%d:%02d:%02d", c.month, c.week, c.weekday, c.hour, c.minute, c.second);
    return text;
}
}  // namespace

std::string posixTimeZone(const ZoneRule& rule) {
    const int standard = rule.bias + rule.standardBias;
    std::string tz = nameOf(standard) + offsetText(standard);
    if (rule.toDaylight.month == 0 || rule.toStandard.month == 0 || rule.daylightBias == rule.standardBias) return tz;
    const int daylight = rule.bias + rule.daylightBias;
    return tz + nameOf(daylight) + offsetText(daylight) + changeText(rule.toDaylight) + changeText(rule.toStandard);
}

}  // namespace zu::tool
