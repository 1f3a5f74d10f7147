#pragma once
// Who may drive the control and where it may send requests, decided from the hosting page
// and the machine's trust settings. A host without a page is a local program and trusted;
// a page must be on the allow-list, and so must every address the control talks to for it.
#include <string>

#include "common/PolicyStore.h"
#include "common/TransferGate.h"

namespace zu {

class PageSite;

class TrustPolicy final : public TransferGate {
public:
    TrustPolicy(PageSite& site, PolicyStore& store) : site_(site), store_(store) {}

    // Whether the hosting page may script or initialise the control.
    bool mayDrive() const;
    // Whether a request may be sent to `target`: for a page, an origin on the list and
    // never from an https page down to http; for a gated host without a page, an origin
    // on the list when the machine has one.
    bool allows(const WebAddress& target) const override;
    // A redirect: `to` allowed as above, and never from https down to http, whoever hosts
    // the control.
    bool allowsHop(const WebAddress& from, const WebAddress& to) const override;

    TrustSettings settings() const { return store_.read(); }

    // The hosting page as a support log may show it: its origin only ("https://host:443",
    // "file:"), "no page" for a host without one, "a page without an origin" otherwise.
    std::string describePage() const;

private:
    PageSite& site_;
    PolicyStore& store_;
};

}  // namespace zu
