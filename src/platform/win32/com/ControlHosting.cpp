// ControlObject in its container: in-place activation (see InPlaceActivation.h), the
// windowless interface, and drawing through IViewObject for containers that render the
// control themselves (windowless sites, printing, metafiles).
#include "control/Canvas.h"
#include "platform/win32/com/ComBoundary.h"
#include "platform/win32/com/ControlObject.h"
#include "platform/win32/com/GdiCanvas.h"

namespace zu::win {

HRESULT ControlObject::activateInPlace(HWND parent, LPCRECT rect) {
    return inPlace_.activate(site_.get(), parent, rect);
}

STDMETHODIMP ControlObject::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = inPlace_.window();
    return *window ? S_OK : E_FAIL;
}

STDMETHODIMP ControlObject::InPlaceDeactivate() {
    const ComPtr<IDispatch> keepAlive(this);  // the site may release the control when it hears
    return inPlace_.deactivate();
}

STDMETHODIMP ControlObject::SetObjectRects(LPCRECT position, LPCRECT clip) {
    if (!position) return E_POINTER;
    return inPlace_.setObjectRects(*position, clip);
}

STDMETHODIMP ControlObject::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
    if (result) *result = 0;
    return S_FALSE;
}

STDMETHODIMP ControlObject::GetDropTarget(IDropTarget** target) {
    if (!target) return E_POINTER;
    *target = nullptr;
    return E_NOTIMPL;
}

void ControlObject::requestRedraw() {
    inPlace_.invalidate();
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

// --- IViewObject2 ----------------------------------------------------------------------

// Without bounds (a windowless site painting the active control) the figure fills the
// rectangle the container last gave.
STDMETHODIMP ControlObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds,
                                 LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc) return E_INVALIDARG;
    const RECT& position = inPlace_.position();
    Rect r{position.left, position.top, position.right, position.bottom};
    if (bounds) r = Rect{bounds->left, bounds->top, bounds->right, bounds->bottom};
    return atBoundary([&] {
        GdiCanvas canvas(dc);
        drawControl(canvas, r);
        return S_OK;
    });
}

STDMETHODIMP ControlObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** set) {
    if (set) *set = nullptr;
    return S_FALSE;
}

STDMETHODIMP ControlObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    viewAspects_ = aspects;
    viewFlags_ = flags;
    viewSink_ = ComPtr<IAdviseSink>(sink);
    return S_OK;
}

STDMETHODIMP ControlObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) {
        *sink = viewSink_.get();
        if (*sink) (*sink)->AddRef();
    }
    return S_OK;
}

STDMETHODIMP ControlObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

}  // namespace zu::win
