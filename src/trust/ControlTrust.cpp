#include "trust/ControlTrust.h"

#include "common/PageSite.h"
#include "state/ControlState.h"
#include "state/Ports.h"

namespace zu {

TrustPolicy trustPolicyNow(ControlState& state, const Ports& ports) {
    return TrustPolicy(state.pageMemory.judge(ports.site.heldSites()), ports.policy);
}

}  // namespace zu
