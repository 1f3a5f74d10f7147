/*
 * Fakes that let a control believe it sits in a web page. The control reaches the browser only
 * through BrowserClientSite::QueryService with SID_SWebBrowserApp, and the browser answers just
 * get_LocationURL from its optional location; the site also gives the holding document through
 * GetContainer and the creating document through SID_SContainerDispatch. A test sets the public
 * pointers before handing the site to the control, and each pointer left null makes its lookup
 * fail. Reference counts are fixed, so COM never frees these objects.
 */
#pragma once
// A container that plays a browser for the control: a client site whose service provider
// hands out the browser (SID_SWebBrowserApp) and a browser that knows only the address of
// its page; with a document (FakeDocument.h), the site also names the document of a frame.
// All live on the test's stack and must outlive the control they host.
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>
#include <servprov.h>
#include <shlguid.h>

#include <optional>
#include <string>

#include "win32/FakeDocument.h"

namespace zu::win::test {

// The browser a site hands out; of all the IWebBrowser2 members only the page's address is
// answered.
class FakeBrowser final : public IWebBrowser2 {
public:
    // The page's address; nothing: the browser fails to tell it.
    std::optional<std::wstring> location;

    // All five interfaces are answered with the same pointer, since IWebBrowser2 derives from each
    // of them; any other iid gets null and E_NOINTERFACE.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        const bool known = iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser ||
                           iid == IID_IWebBrowserApp || iid == IID_IWebBrowser2;
        *out = known ? static_cast<IWebBrowser2*>(this) : nullptr;
        return known ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: Release never reaches zero, so nothing is deleted and the owner's scope alone
    // decides the object's life.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // A null out pointer gives E_POINTER; otherwise the output is cleared first, so a failure with
    // no location still leaves null; with a location the caller gets a new BSTR of exactly
    // location->size() characters to free.
    STDMETHODIMP get_LocationURL(BSTR* url) override {
        if (!url) return E_POINTER;
        *url = nullptr;
        if (!location) return E_FAIL;
        *url = SysAllocStringLen(location->data(), static_cast<UINT>(location->size()));
        return S_OK;
    }

    // Every other member answers E_NOTIMPL, so a control that asks the browser for more than the
    // address sees a failure and not invented data.
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP GoBack() override { return E_NOTIMPL; }
    STDMETHODIMP GoForward() override { return E_NOTIMPL; }
    STDMETHODIMP GoHome() override { return E_NOTIMPL; }
    STDMETHODIMP GoSearch() override { return E_NOTIMPL; }
    STDMETHODIMP Navigate(BSTR, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    STDMETHODIMP Refresh() override { return E_NOTIMPL; }
    STDMETHODIMP Refresh2(VARIANT *) override { return E_NOTIMPL; }
    STDMETHODIMP Stop() override { return E_NOTIMPL; }
    STDMETHODIMP get_Application(IDispatch **) override { return E_NOTIMPL; }
    STDMETHODIMP get_Parent(IDispatch **) override { return E_NOTIMPL; }
    STDMETHODIMP get_Container(IDispatch **) override { return E_NOTIMPL; }
    STDMETHODIMP get_Document(IDispatch **) override { return E_NOTIMPL; }
    STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP get_Type(BSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP get_Left(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Left(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Top(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Top(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Width(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Height(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_LocationName(BSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP get_Busy(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP Quit() override { return E_NOTIMPL; }
    STDMETHODIMP ClientToWindow(int *, int *) override { return E_NOTIMPL; }
    STDMETHODIMP PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP GetProperty(BSTR, VARIANT *) override { return E_NOTIMPL; }
    STDMETHODIMP get_Name(BSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP get_HWND(SHANDLE_PTR *) override { return E_NOTIMPL; }
    STDMETHODIMP get_FullName(BSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP get_Path(BSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP get_Visible(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_StatusBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_StatusBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_StatusText(BSTR *) override { return E_NOTIMPL; }
    STDMETHODIMP put_StatusText(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP get_ToolBar(int *) override { return E_NOTIMPL; }
    STDMETHODIMP put_ToolBar(int) override { return E_NOTIMPL; }
    STDMETHODIMP get_MenuBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_FullScreen(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP Navigate2(VARIANT *, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryStatusWB(OLECMDID, OLECMDF *) override { return E_NOTIMPL; }
    STDMETHODIMP ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    STDMETHODIMP ShowBrowserBar(VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    STDMETHODIMP get_ReadyState(READYSTATE *) override { return E_NOTIMPL; }
    STDMETHODIMP get_Offline(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Silent(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Silent(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_TheaterMode(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_AddressBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Resizable(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// The control's client site. With a browser or a document it is a web page's site; with
// neither it is a container that has no page (an application's form).
class BrowserClientSite final : public IOleClientSite, public IServiceProvider {
public:
    // Reached only through QueryService with SID_SWebBrowserApp; null means the site has no
    // browser to offer.
    FakeBrowser* browser = nullptr;
    // The document that holds the control (IOleClientSite::GetContainer).
    FakeDocument* holder = nullptr;
    // The document whose script created the control, as a browser names it to an object
    // that a script created: through the service provider only (SID_SContainerDispatch).
    FakeDocument* creator = nullptr;

    // Only the client site and the service provider are offered; the check on *out covers both
    // cases and the null of the last one.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IServiceProvider)
            *out = static_cast<IServiceProvider*>(this);
        else
            *out = nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts as in FakeBrowser: the site lives on the test's stack and COM never frees it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // The creator is tried first, only for SID_SContainerDispatch and only when set; with no
    // creator that service falls to the browser test and fails there, since it is not
    // SID_SWebBrowserApp, giving E_NOINTERFACE.
    STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override {
        *out = nullptr;
        if (service == SID_SContainerDispatch && creator) return creator->QueryInterface(iid, out);
        if (service != SID_SWebBrowserApp || !browser) return E_NOINTERFACE;
        return browser->QueryInterface(iid, out);
    }

    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    // Clears the moniker before failing, so the caller never reads an uninitialised pointer.
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    // The holder is handed out as its IOleContainer; with none the site fails with E_NOINTERFACE,
    // as a container with no page does.
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        *out = holder;
        return holder ? S_OK : E_NOINTERFACE;
    }
    // Showing always succeeds, so a control's request to be shown never ends its activation.
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
};

}  // namespace zu::win::test
