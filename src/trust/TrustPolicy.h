#pragma once
// Who may drive the control and where it may send requests, decided from the page the
// control answers to and the machine's trust settings. A host without a page is a local
// program and trusted; a page must be on the allow-list, and so must every address the
// control talks to for it.
#include <string>
#include <utility>

#include "common/PolicyStore.h"
#include "common/TransferGate.h"
#include "common/HostPage.h"

namespace zu {

class TrustPolicy final : public TransferGate {
public:
    // Judges for `page` (see PageMemory) as long as the policy lives: a run is judged by
    // the page it started under, whatever the container does meanwhile.
    TrustPolicy(HostPage page, PolicyStore& store) : page_(std::move(page)), store_(store) {}

    // Whether the hosting page may script or initialise the control.
    bool mayDrive() const;
    // Whether a request may be sent to `target`: for a page, an origin on the list and
    // never from an https page down to http; for an unattended program (no page), an
    // origin on the list when the machine has one.
    bool allows(const WebAddress& target) const override;
    // A redirect: `to` allowed as above, and never from https down to http, whoever hosts
    // the control.
    bool allowsHop(const WebAddress& from, const WebAddress& to) const override;

    TrustSettings settings() const { return store_.read(); }

    // The hosting page as a support log may show it (HostPage::describe).
    std::string describePage() const { return page_.describe(); }

private:
    HostPage page_;
    PolicyStore& store_;
};

}  // namespace zu
