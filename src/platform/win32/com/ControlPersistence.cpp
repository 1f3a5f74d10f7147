// ControlObject's persisted form: the property bag and stream encodings of the items
// that control/PersistedForm.h lists, and the reset of state.
#include "platform/win32/com/ComBoundary.h"
#include "platform/win32/com/ControlObject.h"
#include "platform/win32/com/PersistBridge.h"

namespace zu::win {

STDMETHODIMP ControlObject::GetClassID(CLSID* clsid) { return GetUserClassID(clsid); }

std::vector<PersistedItem> ControlObject::items() const {
    return savePersistedForm(control_.properties(), extent_);
}

HRESULT ControlObject::loadItems(const std::vector<PersistedItem>& loaded) {
    // Persisted properties are initialisation: a page off the allow-list gets none in.
    if (!control_.loadPersisted([&](const std::string& name) { return findItem(loaded, name); }, extent_))
        return E_ACCESSDENIED;
    requestRedraw();
    return S_OK;
}

// The reset of state: no property has a default, so all seven keep their values.
STDMETHODIMP ControlObject::InitNew() {
    requestRedraw();
    return S_OK;
}

STDMETHODIMP ControlObject::Load(IPropertyBag* bag, IErrorLog* log) {
    if (!bag) return E_POINTER;
    return atPageBoundary(control_, [&] {  // for a page off the list the bag is not even read
        if (control_.isUpdating()) return static_cast<HRESULT>(kBusyUpdating);  // the run reads them
        return loadItems(readPropertyBag(*bag, log, items()));
    });
}

STDMETHODIMP ControlObject::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
    if (!bag) return E_POINTER;
    return atBoundary([&] {
        const HRESULT hr = saveToPropertyBag(*bag, items());
        if (SUCCEEDED(hr) && clearDirty) control_.setModified(false);
        return hr;
    });
}

STDMETHODIMP ControlObject::IsDirty() { return control_.isModified() ? S_OK : S_FALSE; }

STDMETHODIMP ControlObject::Load(LPSTREAM stream) {
    if (!stream) return E_POINTER;
    return atPageBoundary(control_, [&] {  // for a page off the list the stream is not even read
        if (control_.isUpdating()) return static_cast<HRESULT>(kBusyUpdating);  // the run reads them
        std::vector<PersistedItem> loaded;
        const HRESULT hr = readStream(*stream, loaded);
        const HRESULT taken = loadItems(loaded);  // what was read before a short stream still counts
        return FAILED(taken) ? taken : hr;
    });
}

STDMETHODIMP ControlObject::Save(LPSTREAM stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    return atBoundary([&] {
        const HRESULT hr = saveToStream(*stream, items());
        if (SUCCEEDED(hr) && clearDirty) control_.setModified(false);
        return hr;
    });
}

STDMETHODIMP ControlObject::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    return atBoundary([&] {
        size->QuadPart = streamSize(items());
        return S_OK;
    });
}

}  // namespace zu::win
