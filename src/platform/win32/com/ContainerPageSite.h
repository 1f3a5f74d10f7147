#pragma once
// The page that hosts the control, as its container reports it. The control object hands
// in the sites it is given (IOleObject::SetClientSite, IObjectWithSite::SetSite). A site
// that is a web page (its container holds an HTML document, or it offers the browser
// service) names the page; when that page cannot tell its address it is a page with no
// origin (""). No site, or sites that are neither, mean a host without a page.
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

    std::optional<std::string> pageUrl() override;

private:
    ComPtr<IUnknown> clientSite_;
    ComPtr<IUnknown> objectSite_;
};

}  // namespace zu::win
