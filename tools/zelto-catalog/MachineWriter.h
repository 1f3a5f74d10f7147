#pragma once
// A machine description as the JSON text that parseMachineDescription reads back.
#include <functional>
#include <string>

#include "MachineDescription.h"

namespace zu::tool {

// Texts of the machine go through `toUtf8` (the ANSI code page's text on Windows). Files
// carry their last write as a UTC instant; a REG_SZ value is a text, a four-byte REG_DWORD
// a number, any other value its type and length (the evaluation reads no other data).
std::string writeMachineDescription(const MachineDescription& machine,
                                    const std::function<std::string(const std::string&)>& toUtf8);

// "YYYY-MM-DD hh:mm:ssZ" of seconds since 1970 UTC (proleptic Gregorian calendar).
std::string utcText(std::int64_t instant);

}  // namespace zu::tool
