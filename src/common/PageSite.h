#pragma once
// Port: what the container has told the control about the page around it, as facts. Who
// may drive the control is decided from them in state/PageMemory and trust/TrustPolicy.
#include <optional>
#include <string>

namespace zu {

// What one site says. Each address is absent when the site offers no such object, and
// "" when it offers one that will not tell its address.
struct SiteAddresses {
    // The HTML document that holds the control; for an object that a script created, the
    // document whose script created it.
    std::optional<std::string> document;
    // The location of the browser around it (its top-level page).
    std::optional<std::string> browser;

    bool operator==(const SiteAddresses&) const = default;
};

// The sites the control holds now; a site that was never given, or was taken away, is absent.
struct HeldSites {
    std::optional<SiteAddresses> client;  // given by a container that embeds the control
    std::optional<SiteAddresses> object;  // given to an object that a script created

    bool operator==(const HeldSites&) const = default;
};

class PageSite {
public:
    virtual ~PageSite() = default;
    virtual HeldSites heldSites() = 0;
    // For a host that never names a page: whether its requests still go only to origins
    // on the machine's allow-list, when there is one (an unattended program given its
    // addresses by a command line or the registry). False: a local program sends where
    // it is told.
    virtual bool gatedWithoutPage() const { return false; }
};

}  // namespace zu
