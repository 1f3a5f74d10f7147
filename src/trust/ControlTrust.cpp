/*
 * Builds the control's trust objects from its Ports: the TrustPolicy for the page it answers to
 * now, and the CatalogAuthority over the signing ports.
 */
#include "trust/ControlTrust.h"

#include <utility>

#include "common/PageSite.h"
#include "state/ControlState.h"
#include "state/Ports.h"

namespace zu {

TrustPolicy trustPolicyNow(ControlState& state, const Ports& ports) {
    HostPage page = state.pageMemory.judge(ports.site.heldSites());
    // Without a page to answer to, a site gated without a page makes it judged as unattended.
    if (!page.isPage() && ports.site.gatedWithoutPage()) page = HostPage::unattended();
    return TrustPolicy(std::move(page), ports.policy);
}

CatalogAuthority catalogAuthorityOf(const TrustSettings& settings, const Ports& ports) {
    return CatalogAuthority(settings, {ports.ecdsa, ports.digests, ports.seenSerials, ports.wallClock}, ports.locale,
                            Diagnostics(ports.log));
}

}  // namespace zu
