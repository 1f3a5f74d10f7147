#pragma once
// `explain`: runs the control's setups evaluation on a described machine and tells
// which setups would be offered and why.
#include <string>

#include "MachineDescription.h"

namespace zu {
class EvaluationTrace;
struct ControlState;
}  // namespace zu

namespace zu::tool {

// GetXMLSetups of `catalogText` on `machine`, every catalogue request answering it: the
// answer, with `state` left as the control's would be. The machine's time zone must
// already be in force.
std::string evaluateOnMachine(const std::string& catalogText, const MachineDescription& machine, ControlState& state,
                              EvaluationTrace* trace = nullptr);

// The report of one evaluation of `catalogText` on `machine`. The machine's time zone
// must already be in force (see applyTimeZone).
std::string explainEvaluation(const std::string& catalogText, const MachineDescription& machine);

// Puts the machine's time zone in force for this process (nothing when it names none).
void applyTimeZone(const MachineDescription& machine);

}  // namespace zu::tool
