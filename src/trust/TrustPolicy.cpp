#include "trust/TrustPolicy.h"

#include "common/PageSite.h"
#include "trust/OriginList.h"
#include "common/WebAddress.h"

namespace zu {

bool TrustPolicy::mayDrive() const {
    const auto page = site_.pageUrl();
    if (!page) return true;
    const auto list = store_.read().allowedOrigins;
    if (!list) return false;
    const OriginList origins(*list);
    if (isFileUrl(*page)) return origins.admitsFilePages();
    const auto address = parseWebAddress(*page);
    return address && origins.admits(*address);
}

bool TrustPolicy::allows(const WebAddress& target) const {
    const auto page = site_.pageUrl();
    if (!page) {
        if (!site_.gatedWithoutPage()) return true;
        const auto list = store_.read().allowedOrigins;
        return !list || OriginList(*list).admits(target);
    }
    if (!mayDrive()) return false;
    const auto pageAddress = parseWebAddress(*page);
    if (pageAddress && pageAddress->secure() && !target.secure()) return false;
    const auto list = store_.read().allowedOrigins;
    return list && OriginList(*list).admits(target);
}

bool TrustPolicy::allowsHop(const WebAddress& from, const WebAddress& to) const {
    if (from.secure() && !to.secure()) return false;
    return allows(to);
}

std::string TrustPolicy::describePage() const {
    const auto page = site_.pageUrl();
    if (!page) return "no page";
    if (isFileUrl(*page)) return "file:";
    const auto address = parseWebAddress(*page);
    if (!address) return "a page without an origin";
    return address->scheme + "://" + address->host + ":" + std::to_string(address->port);
}

}  // namespace zu
