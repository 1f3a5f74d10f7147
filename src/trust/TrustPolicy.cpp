/*
 * Answers the gate's questions from the hosting page and the allowed origins, reading the list
 * from the store on every call, so a changed setting counts at once.
 */
#include "trust/TrustPolicy.h"

#include "common/WebAddress.h"
#include "trust/OriginList.h"

namespace zu {

bool TrustPolicy::mayDrive() const {
    if (!page_.isPage()) return true;
    const auto list = store_.read().allowedOrigins;
    return list && OriginList(*list).admitsPage(page_);
}

bool TrustPolicy::allows(const WebAddress& target) const {
    // When followsAllowList holds, a missing list lets every target through, and only a list that
    // exists can refuse one.
    if (page_.followsAllowList()) {
        const auto list = store_.read().allowedOrigins;
        return !list || OriginList(*list).admits(target);
    }
    if (!page_.isPage()) return true;
    if (!mayDrive()) return false;
    if (page_.secure() && !target.secure()) return false;
    const auto list = store_.read().allowedOrigins;
    return list && OriginList(*list).admits(target);
}

bool TrustPolicy::allowsHop(const WebAddress& from, const WebAddress& to) const {
    if (from.secure() && !to.secure()) return false;
    return allows(to);
}

}  // namespace zu
