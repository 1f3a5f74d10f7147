#include "state/PageMemory.h"

namespace zu {

HostPage PageMemory::judge(const HeldSites& sites) {
    if (auto page = pageNamedBy(sites)) {
        last_ = *page;
        return *page;
    }
    if (!last_) return HostPage();
    // Still sited, by a container that names no page now: the page it was last given.
    if (sites.client || sites.object) return *last_;
    return HostPage::withoutSite();
}

}  // namespace zu
