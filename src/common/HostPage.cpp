/*
 * Builds the page the control answers to, and gives the addresses and security that the trust
 * policy checks.
 */
#include "common/HostPage.h"

#include <algorithm>

#include "common/WebAddress.h"

namespace zu {
namespace {

// Support logs see only an origin, never a path or query.
std::string describeAddress(const std::string& address) {
    if (isFileUrl(address)) return "file:";
    const auto web = parseWebAddress(address);
    return web ? web->origin() : "a page without an origin";
}

}  // namespace

HostPage HostPage::at(std::vector<std::string> addresses) {
    HostPage page;
    page.kind_ = Kind::page;
    page.addresses_ = std::move(addresses);
    return page;
}

HostPage HostPage::unattended() {
    HostPage page;
    page.kind_ = Kind::unattended;
    return page;
}

HostPage HostPage::withoutSite() {
    HostPage page;
    page.kind_ = Kind::withoutSite;
    return page;
}

// One https address among several is enough to call the page secure.
bool HostPage::secure() const {
    return std::any_of(addresses_.begin(), addresses_.end(), [](const std::string& address) {
        const auto web = parseWebAddress(address);
        return web && web->secure();
    });
}

std::string HostPage::describe() const {
    // A local program and an unattended program both have no page to name.
    if (kind_ == Kind::localProgram || kind_ == Kind::unattended) return "no page";
    if (kind_ == Kind::withoutSite) return "a page's control without its site";
    std::string text;
    for (const std::string& address : addresses_) text += (text.empty() ? "" : " and ") + describeAddress(address);
    return text;
}

std::optional<HostPage> pageNamedBy(const HeldSites& sites) {
    // An embedding container names one address: its document's, or the browser's when the document
    // has none. If neither is known, the object's sites are tried next.
    if (sites.client) {
        const auto& [document, browser] = *sites.client;
        if (const auto& address = document ? document : browser) return HostPage::at({*address});
    }
    if (sites.object) {
        std::vector<std::string> addresses;
        for (const auto& address : {sites.object->document, sites.object->browser})
            if (address && (addresses.empty() || addresses.front() != *address)) addresses.push_back(*address);
        if (!addresses.empty()) return HostPage::at(std::move(addresses));
    }
    return std::nullopt;
}

}  // namespace zu
