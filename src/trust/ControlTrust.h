#pragma once
// The trust policy that judges the control now: for the page it answers to (its memory of
// pages and the sites it holds now) and the machine's settings.
#include "trust/CatalogAuthority.h"
#include "trust/TrustPolicy.h"

namespace zu {

struct ControlState;
struct Ports;

TrustPolicy trustPolicyNow(ControlState& state, const Ports& ports);

// The judge of catalogues under `settings`, over the control's ports.
CatalogAuthority catalogAuthorityOf(const TrustSettings& settings, const Ports& ports);

}  // namespace zu
