#pragma once
// The machine's time zone as a POSIX TZ rule, so that the C library's mktime on another
// system reads local times as the machine reads them.
#include <string>

namespace zu::tool {

// A yearly change of offset as Windows states it: `week` 1 to 5 (5: the last) `weekday`
// (0 Sunday) of `month`, at that local time. month 0: no change.
struct ZoneChange {
    int month = 0, week = 0, weekday = 0, hour = 0, minute = 0, second = 0;
};

// Minutes as Windows counts them: UTC = local time + bias.
struct ZoneRule {
    int bias = 0;
    int standardBias = 0;
    int daylightBias = 0;
    ZoneChange toStandard;  // when daylight saving ends (in daylight time)
    ZoneChange toDaylight;  // when it begins (in standard time)
};

// "<+00>0<+01>-1,M3.5.0/1:00:00,M10.5.0/2:00:00" for Lisbon, "<-0330>3:30" for Newfoundland without
// its daylight saving. The names are the offsets from UTC, east positive.
std::string posixTimeZone(const ZoneRule& rule);

}  // namespace zu::tool
