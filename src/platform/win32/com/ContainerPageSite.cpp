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

// The document that holds the control: the frame whose script drives it.
std::optional<std::string> documentAddress(const ComPtr<IUnknown>& site) {
    auto client = site.as<IOleClientSite>(IID_IOleClientSite);
    if (!client) return std::nullopt;
    ComPtr<IOleContainer> container;
    if (FAILED(client->GetContainer(container.put())) || !container) return std::nullopt;
    auto document = container.as<IHTMLDocument2>(IID_IHTMLDocument2);
    if (!document) return std::nullopt;
    return addressOf(*document.get(), &IHTMLDocument2::get_URL);
}

// The browser around the control, for sites that give no document (script-created objects).
std::optional<std::string> browserAddress(const ComPtr<IUnknown>& site) {
    auto services = site.as<IServiceProvider>(IID_IServiceProvider);
    if (!services) return std::nullopt;
    ComPtr<IWebBrowser2> browser;
    if (FAILED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.putVoid())) || !browser)
        return std::nullopt;
    return addressOf(*browser.get(), &IWebBrowser2::get_LocationURL);
}

}  // namespace

std::optional<std::string> ContainerPageSite::pageUrl() {
    for (const ComPtr<IUnknown>* site : {&clientSite_, &objectSite_}) {
        if (!*site) continue;
        if (auto address = documentAddress(*site)) return address;
        if (auto address = browserAddress(*site)) return address;
    }
    return std::nullopt;
}

}  // namespace zu::win
