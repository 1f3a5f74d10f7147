#include "trust/TrustPolicy.h"

#include "trust/OriginList.h"
#include "trust/WebAddress.h"

namespace zu {

bool TrustPolicy::mayDrive() const {
    if (!page_.isPage()) return true;
    const auto list = store_.read().allowedOrigins;
    return list && page_.listedIn(OriginList(*list));
}

bool TrustPolicy::allows(const std::string& url) const {
    const auto target = parseWebAddress(url);
    if (!target) return false;
    if (!page_.isPage()) return true;
    if (!mayDrive()) return false;
    if (page_.secure() && !target->secure()) return false;
    const auto list = store_.read().allowedOrigins;
    return list && OriginList(*list).admits(*target);
}

}  // namespace zu
