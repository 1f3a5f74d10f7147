#pragma once
// `explain`: runs the control's setups evaluation on a described machine and tells
// which setups would be offered and why.
#include <string>

#include "MachineDescription.h"

namespace zu::tool {

// The report of one evaluation of `catalogText` on `machine`. The machine's time zone
// must already be in force (see applyTimeZone).
std::string explainEvaluation(const std::string& catalogText, const MachineDescription& machine);

// Puts the machine's time zone in force for this process (nothing when it names none).
void applyTimeZone(const MachineDescription& machine);

}  // namespace zu::tool
