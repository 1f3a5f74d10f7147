/*
 * Builds the control object and answers its identity, scripting, safety, site, IOleObject, event
 * and property-page calls by handing them to the portable control in control_. Sites reach the
 * core through the port set's page site, and each site change is followed by sitesChanged so the
 * core judges the page again. Invoke, the safety options, the user type and the properties verb
 * run through the boundary, so a core failure becomes an HRESULT. Calls that pump messages or
 * notify sinks hold a reference to the object until they return.
 */
#include "platform/win32/com/ControlObject.h"

#include <new>

#include "common/Strings.h"

#include "control/DispatchTable.h"
#include "platform/win32/com/ComBoundary.h"
#include "platform/win32/com/ConnectionPoint.h"
#include "platform/win32/com/DispatchBridge.h"
#include "platform/win32/com/Guids.h"
#include "platform/win32/com/TypeLibrary.h"

namespace zu::win {

namespace {

// A new control's extent: 100 by 50 pixels at 96 dots per inch, in HIMETRIC units.
constexpr Extent kDefaultExtent{2646, 1323};
constexpr DWORD kSafety = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

}  // namespace

HRESULT ControlObject::create(ModuleContext& module, std::unique_ptr<PortSet> ports, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ControlObject* object = nullptr;
    // A throw from new or from the constructor is caught here, leaving object null and made
    // holding the mapped HRESULT.
    const HRESULT made = atBoundary([&] {
        object = new ControlObject(module, std::move(ports));
        return S_OK;
    });
    // The body returns S_OK only after assigning object, so E_UNEXPECTED merely guards a success
    // code that comes without one.
    if (!object) return FAILED(made) ? made : E_UNEXPECTED;
    const HRESULT hr = object->QueryInterface(iid, out);
    // QueryInterface adds the caller's reference before Release gives up this function's own, so a
    // failed query leaves no reference taken here.
    object->Release();
    return hr;
}

// Members are built in declaration order, so ports_ must stay declared before control_, which is
// built from ports_->ports().
ControlObject::ControlObject(ModuleContext& module, std::unique_ptr<PortSet> ports)
    : lock_(module), ports_(std::move(ports)), control_(ports_->ports()), extent_(kDefaultExtent),
      inPlace_(module.instance()) {}

ControlObject::~ControlObject() = default;

STDMETHODIMP ControlObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown, IDispatch and kDispatchIid all return the IDispatch pointer, keeping one IUnknown
    // pointer for COM identity; IOleWindow and IOleInPlaceObject are served by the windowless
    // interface, which derives from both.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kDispatchIid)
        *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
        *out = static_cast<IProvideClassInfo2*>(this);
    else if (iid == IID_IObjectSafety)
        *out = static_cast<IObjectSafety*>(this);
    else if (iid == IID_IObjectWithSite)
        *out = static_cast<IObjectWithSite*>(this);
    else if (iid == IID_IOleObject)
        *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleControl)
        *out = static_cast<IOleControl*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless)
        *out = static_cast<IOleInPlaceObjectWindowless*>(this);
    else if (iid == IID_IOleInPlaceActiveObject)
        *out = static_cast<IOleInPlaceActiveObject*>(this);
    else if (iid == IID_IViewObject || iid == IID_IViewObject2)
        *out = static_cast<IViewObject2*>(this);
    else if (iid == IID_IPersist || iid == IID_IPersistStreamInit)
        *out = static_cast<IPersistStreamInit*>(this);
    else if (iid == IID_IPersistPropertyBag)
        *out = static_cast<IPersistPropertyBag*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_ISpecifyPropertyPages)
        *out = static_cast<ISpecifyPropertyPages*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// --- IDispatch -------------------------------------------------------------------------

STDMETHODIMP ControlObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP ControlObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return loadTypeInfo(lock_.module(), kDispatchIid, info);
}

STDMETHODIMP ControlObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return dispatchIdsOfNames(names, count, ids);
}

STDMETHODIMP ControlObject::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // An unknown DISPID is rejected before the page check, so it gets DISP_E_MEMBERNOTFOUND even
    // on a page that may not drive the control.
    const DispatchMember* member = findMember(static_cast<int>(id));
    if (!member) return DISP_E_MEMBERNOTFOUND;
    // Update pumps messages until its dialog closes: the host may release its last
    // reference meanwhile (a page closed mid-run); the object ends after the call returns.
    const ComPtr<IDispatch> keepAlive(this);
    // An unlisted page is refused before its arguments are even looked at.
    return atPageBoundary(
        control_, [&] { return invokeMember(control_, *member, flags, params, result, argError); }, exception);
}

// --- IProvideClassInfo2 / IObjectSafety -----------------------------------------------------

STDMETHODIMP ControlObject::GetClassInfo(ITypeInfo** info) { return loadTypeInfo(lock_.module(), kControlClsid, info); }

STDMETHODIMP ControlObject::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = kEventsIid;
    return S_OK;
}

STDMETHODIMP ControlObject::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
    if (!supported || !enabled) return E_POINTER;
    ComPtr<IUnknown> probe;
    // The probe only proves the object implements iid; its reference is released when probe leaves
    // scope.
    if (FAILED(QueryInterface(iid, probe.putVoid()))) return E_NOINTERFACE;
    *supported = kSafety;
    return atBoundary([&] {
        *enabled = control_.mayBeDriven() ? kSafety : 0;  // nothing is safe for a page off the list
        return S_OK;
    });
}

STDMETHODIMP ControlObject::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD) {
    ComPtr<IUnknown> probe;
    if (FAILED(QueryInterface(iid, probe.putVoid()))) return E_NOINTERFACE;
    if (mask & ~kSafety) return E_FAIL;  // safe for scripting and initialisation only
    // The enabled argument is not read: a mask within kSafety is accepted only while the page may
    // drive the control.
    return atBoundary([&] { return control_.mayBeDriven() ? S_OK : E_FAIL; });
}

STDMETHODIMP ControlObject::SetSite(IUnknown* site) {
    // The site is stored before sitesChanged so the core sees the new one; a null site clears the
    // held object site.
    ports_->pageSite().setObjectSite(site);
    control_.sitesChanged();
    return S_OK;
}

STDMETHODIMP ControlObject::GetSite(REFIID iid, void** site) {
    if (!site) return E_POINTER;
    *site = nullptr;
    const ComPtr<IUnknown>& current = ports_->pageSite().objectSite();
    return current ? current->QueryInterface(iid, site) : E_FAIL;
}

// --- IOleObject --------------------------------------------------------------------------

STDMETHODIMP ControlObject::SetClientSite(IOleClientSite* site) {
    if (!site) InPlaceDeactivate();  // the container lets go without closing first
    setClientSite(site);
    return S_OK;
}

void ControlObject::setClientSite(IOleClientSite* site) {
    // site_ serves the OLE calls (GetClientSite, activation, the property frame) and the page site
    // serves page addresses; sitesChanged comes last so both are current.
    site_ = ComPtr<IOleClientSite>(site);
    ports_->pageSite().setClientSite(site);
    control_.sitesChanged();
}

STDMETHODIMP ControlObject::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = site_.get();
    if (*site) (*site)->AddRef();
    return S_OK;
}

STDMETHODIMP ControlObject::Close(DWORD) {
    // Deactivation and SendOnClose may lead the container to drop its references, so this one
    // keeps the object alive until Close returns.
    const ComPtr<IDispatch> keepAlive(this);
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

STDMETHODIMP ControlObject::GetMoniker(DWORD, DWORD, IMoniker** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlObject::GetClipboardData(DWORD, IDataObject** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlObject::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
    const ComPtr<IDispatch> keepAlive(this);  // the property frame pumps; the site may call back
    // A site passed with the verb is adopted only when none is held, never replacing one given
    // through SetClientSite.
    if (site && !site_) setClientSite(site);
    switch (verb) {
        case OLEIVERB_PROPERTIES:
            return atBoundary([&] { return showPropertyPages(parent); });
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:  // no user interface of its own: in-place is all there is
            return activateInPlace(parent, rect);
        case OLEIVERB_HIDE:
            return InPlaceDeactivate();
        case OLEIVERB_OPEN:
        case OLEIVERB_DISCARDUNDOSTATE:
            return S_OK;
        default:
            // An unhandled negative verb, one of the reserved standard verbs, gets E_NOTIMPL; an
            // unknown positive verb such as 5 gets OLEOBJ_S_INVALIDVERB.
            return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
    }
}

STDMETHODIMP ControlObject::EnumVerbs(IEnumOLEVERB** out) { return OleRegEnumVerbs(kControlClsid, out); }

STDMETHODIMP ControlObject::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kControlClsid;
    return S_OK;
}

STDMETHODIMP ControlObject::GetUserType(DWORD form, LPOLESTR* type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    // Every form gets the same name, copied with its terminator into CoTaskMemAlloc memory the
    // caller frees; a failed allocation returns E_OUTOFMEMORY rather than throwing.
    return atBoundary([&] {
        const std::wstring name = widen(control_.ports().strings.load(1));
        *type = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(wchar_t)));
        if (!*type) return E_OUTOFMEMORY;
        wcscpy(*type, name.c_str());
        return S_OK;
    });
}

STDMETHODIMP ControlObject::SetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    extent_ = Extent{size->cx, size->cy};
    // Marking the control modified lets a later save see the new extent.
    control_.setModified(true);
    return S_OK;
}

STDMETHODIMP ControlObject::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // Until SetExtent runs this is kDefaultExtent: 100 px × 2540 / 96 = 2645.8, rounded to 2646,
    // and 50 px gives 1322.9, rounded to 1323.
    size->cx = extent_.cx;
    size->cy = extent_.cy;
    return S_OK;
}

STDMETHODIMP ControlObject::Advise(IAdviseSink* sink, DWORD* cookie) {
    // The holder is made on the first Advise; if creation fails it stays null and the next Advise
    // tries again.
    if (!adviseHolder_) {
        HRESULT hr = CreateOleAdviseHolder(adviseHolder_.put());
        if (FAILED(hr)) return hr;
    }
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP ControlObject::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP ControlObject::EnumAdvise(IEnumSTATDATA** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // With no holder the call succeeds with a null enumerator, meaning no connections.
    return adviseHolder_ ? adviseHolder_->EnumAdvise(out) : S_OK;
}

STDMETHODIMP ControlObject::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = kMiscStatus;
    return S_OK;
}

// --- IOleControl ------------------------------------------------------------------------------

STDMETHODIMP ControlObject::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

// --- events and property pages ----------------------------------------------------------------

STDMETHODIMP ControlObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (out) *out = nullptr;
    // Enumeration is not offered; a sink reaches the events point only by IID through
    // FindConnectionPoint.
    return E_NOTIMPL;
}

STDMETHODIMP ControlObject::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each call makes a new ConnectionPoint for kEventsIid only; nothrow allocation turns failure
    // into E_OUTOFMEMORY instead of an exception leaving the COM call.
    if (iid != kEventsIid) return CONNECT_E_NOCONNECTION;
    *out = new (std::nothrow) ConnectionPoint(this, kEventsIid);
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ControlObject::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // The one page CLSID goes into CoTaskMemAlloc memory the caller frees; on failure cElems is
    // zeroed so the list reads empty.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = kPropPageClsid;
    return S_OK;
}

HRESULT ControlObject::showPropertyPages(HWND parent) {
    // A container implementing IOleControlSite shows its own property frame; if it lacks that
    // interface or ShowPropertyFrame fails, the control opens one itself.
    if (auto controlSite = site_.as<IOleControlSite>(IID_IOleControlSite))
        if (SUCCEEDED(controlSite->ShowPropertyFrame())) return S_OK;
    IUnknown* self = static_cast<IDispatch*>(this);
    const std::wstring caption = widen(control_.ports().strings.load(1));
    // The frame gets this object as its only object and the one page, captioned like GetUserType;
    // const_cast fits the API's non-const CLSID pointer.
    return OleCreatePropertyFrame(parent, 0, 0, caption.c_str(), 1, &self, 1, const_cast<GUID*>(&kPropPageClsid),
                                  GetUserDefaultLCID(), 0, nullptr);
}

}  // namespace zu::win
