#include "win32/MachineTimeZone.h"

#include <windows.h>

#include <cstdlib>

#include "TimeZoneRule.h"

namespace zu::tool {

namespace {
ZoneChange changeOf(const SYSTEMTIME& t) {
    return {t.wMonth, t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond};
}
}  // namespace

std::string machineTimeZone() {
    TIME_ZONE_INFORMATION tzi{};
    if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return {};
    ZoneRule rule;
    rule.bias = static_cast<int>(tzi.Bias);
    rule.standardBias = static_cast<int>(tzi.StandardBias);
    rule.daylightBias = static_cast<int>(tzi.DaylightBias);
    // A change given for one year only (wYear set) is not a yearly rule: none is written.
    if (tzi.StandardDate.wYear == 0 && tzi.DaylightDate.wYear == 0) {
        rule.toStandard = changeOf(tzi.StandardDate);
        rule.toDaylight = changeOf(tzi.DaylightDate);
    }
    return posixTimeZone(rule);
}

bool runtimeReadsTz() {
    const char* tz = std::getenv("TZ");
    return tz && *tz;
}

}  // namespace zu::tool
