#pragma once
// The page that hosts the control, as its container reports it. The control object hands
// in the sites it is given (IOleObject::SetClientSite, IObjectWithSite::SetSite); this
// reports, for each site held now, the address of its HTML document and of its browser.
// It decides nothing: the core judges the page from these facts.
#include <windows.h>
#include <unknwn.h>

#include "common/PageSite.h"
#include "platform/win32/ComSupport.h"

namespace zu::win {

class ContainerPageSite final : public PageSite {
public:
    void setClientSite(IUnknown* site) { clientSite_ = ComPtr<IUnknown>(site); }
    void setObjectSite(IUnknown* site) { objectSite_ = ComPtr<IUnknown>(site); }
    const ComPtr<IUnknown>& objectSite() const { return objectSite_; }

    HeldSites heldSites() override;

private:
    ComPtr<IUnknown> clientSite_;
    ComPtr<IUnknown> objectSite_;
};

}  // namespace zu::win
