#include "platform/win32/com/ContainerPageSite.h"

#include <exdisp.h>
#include <mshtml.h>
#include <oleidl.h>
#include <servprov.h>
#include <shlguid.h>

#include "platform/win32/WebText.h"

namespace zu::win {

namespace {

// The address a page reports, or "" when it will not say.
template <class Page, class Getter>
std::string addressOf(Page& page, Getter getter) {
    Bstr url;
    if (FAILED((page.*getter)(url.put())) || !url.get()) return {};
    return asciiAddress(url.str());
}

// The address of `object` when it is an HTML document; nothing otherwise.
template <class T>
std::optional<std::string> addressOfDocument(const ComPtr<T>& object) {
    auto document = object.template as<IHTMLDocument2>(IID_IHTMLDocument2);
    if (!document) return std::nullopt;
    return addressOf(*document.get(), &IHTMLDocument2::get_URL);
}

// The document that embeds the control: the client site's container.
std::optional<std::string> containerDocument(const ComPtr<IUnknown>& site) {
    auto client = site.as<IOleClientSite>(IID_IOleClientSite);
    if (!client) return std::nullopt;
    ComPtr<IOleContainer> container;
    if (FAILED(client->GetContainer(container.put())) || !container) return std::nullopt;
    return addressOfDocument(container);
}

// What the site's service provider hands out for `service`, or nothing.
template <class T>
ComPtr<T> serviceOf(const ComPtr<IUnknown>& site, REFGUID service, REFIID iid) {
    ComPtr<T> object;
    if (auto services = site.as<IServiceProvider>(IID_IServiceProvider))
        if (FAILED(services->QueryService(service, iid, object.putVoid()))) object.reset();
    return object;
}

// The container document that the site's services name: for an object a script created,
// the document whose script created it.
std::optional<std::string> serviceDocument(const ComPtr<IUnknown>& site) {
    return addressOfDocument(serviceOf<IDispatch>(site, SID_SContainerDispatch, IID_IDispatch));
}

// The browser around the control (its top-level page).
std::optional<std::string> browserAddress(const ComPtr<IUnknown>& site) {
    const auto browser = serviceOf<IWebBrowser2>(site, SID_SWebBrowserApp, IID_IWebBrowser2);
    if (!browser) return std::nullopt;
    return addressOf(*browser.get(), &IWebBrowser2::get_LocationURL);
}

}  // namespace

HeldSites ContainerPageSite::heldSites() {
    HeldSites held;
    if (clientSite_) held.client = SiteAddresses{containerDocument(clientSite_), browserAddress(clientSite_)};
    if (objectSite_) {
        auto document = serviceDocument(objectSite_);
        if (!document) document = containerDocument(objectSite_);
        held.object = SiteAddresses{document, browserAddress(objectSite_)};
    }
    return held;
}

}  // namespace zu::win
