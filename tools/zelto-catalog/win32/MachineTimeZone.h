#pragma once
// This machine's time zone, as the C runtime's mktime reads local times with it.
#include <string>

namespace zu::tool {

// The system's time zone (GetTimeZoneInformation) as a POSIX TZ rule.
std::string machineTimeZone();

// True when the process environment sets TZ: the C runtime then reads that text instead
// of the system's time zone.
bool runtimeReadsTz();

}  // namespace zu::tool
