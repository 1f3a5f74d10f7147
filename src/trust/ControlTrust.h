#pragma once
// The trust policy that judges the control now: for the page it answers to (its memory of
// pages and the sites it holds now) and the machine's settings.
#include "trust/TrustPolicy.h"

namespace zu {

struct ControlState;
struct Ports;

TrustPolicy trustPolicyNow(ControlState& state, const Ports& ports);

}  // namespace zu
