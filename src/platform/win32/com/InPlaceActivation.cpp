/*
 * Brings the control into its container's site and out again. activate prefers a windowless site,
 * then an extended one, then the plain one, and keeps the sites it used. deactivate later answers
 * in that same style, and the kept rectangle and window serve placing and repainting.
 */
#include "platform/win32/com/InPlaceActivation.h"

#include "platform/win32/com/ComBoundary.h"

namespace zu::win {

HRESULT InPlaceActivation::activate(IOleClientSite* clientSite, HWND parent, const RECT* rect) {
    if (active_) return S_OK;
    ComPtr<IOleClientSite> client(clientSite);
    auto site = client.as<IOleInPlaceSite>(IID_IOleInPlaceSite);
    // active_ stays false here, so a later activate through another site still tries again.
    if (!site) return S_OK;  // an embedding-only container draws the control through IViewObject
    if (site->CanInPlaceActivate() != S_OK) return E_FAIL;

    auto siteEx = client.as<IOleInPlaceSiteEx>(IID_IOleInPlaceSiteEx);
    auto windowless = client.as<IOleInPlaceSiteWindowless>(IID_IOleInPlaceSiteWindowless);
    // A windowless site that declines is dropped, so activation falls back to the windowed styles.
    if (windowless && windowless->CanWindowlessActivate() != S_OK) windowless.reset();

    BOOL noRedraw = FALSE;
    HRESULT hr = windowless ? windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS)
                 : siteEx   ? siteEx->OnInPlaceActivateEx(&noRedraw, 0)
                            : site->OnInPlaceActivate();
    if (FAILED(hr)) return hr;
    // The sites are kept only after the site has agreed, so a refusal leaves nothing to
    // deactivate.
    active_ = true;
    site_ = site;
    siteEx_ = siteEx;
    windowlessSite_ = windowless;

    // Where the control sits: the site's answer, else the verb's rectangle.
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT position = rect ? *rect : RECT{};
    RECT clip = position;
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof frameInfo;
    if (FAILED(site->GetWindowContext(frame.put(), document.put(), &position, &clip, &frameInfo))) {
        position = rect ? *rect : RECT{};
        clip = position;
    }
    position_ = position;

    if (windowless) {
        if (!noRedraw) windowless->InvalidateRect(&position_, TRUE);
        return S_OK;
    }
    HWND container = nullptr;
    if (FAILED(site->GetWindow(&container)) || !container) container = parent;
    bool made = false;
    // ControlWindow throws when the window cannot be made; the boundary turns that into hr, and
    // made tells success apart. The site is then told of deactivation, and the result is always a
    // failure code.
    hr = atBoundary([&] {
        window_ = ControlWindow(module_, container, position_, clip);
        made = true;
        return S_OK;
    });
    if (made) return S_OK;
    deactivate();
    return FAILED(hr) ? hr : E_FAIL;
}

HRESULT InPlaceActivation::deactivate() {
    if (!active_) return S_OK;
    // Cleared first, so a repeated deactivate, even from the site's own callback, returns S_OK.
    active_ = false;
    window_.reset();
    // The site may call back into the control: the state is settled before it hears.
    const auto site = std::move(site_);
    const auto siteEx = std::move(siteEx_);
    const auto windowless = std::move(windowlessSite_);
    // The windowless site is tested first, matching the order activate chose in.
    if (windowless) return windowless->OnInPlaceDeactivateEx(TRUE);
    if (siteEx) return siteEx->OnInPlaceDeactivateEx(TRUE);
    return site->OnInPlaceDeactivate();
}

HRESULT InPlaceActivation::setObjectRects(const RECT& position, const RECT* clip) {
    position_ = position;
    // With no clip the whole position shows; windowless, window_ is empty and place does nothing.
    window_.place(position, clip ? *clip : position);
    return S_OK;
}

void InPlaceActivation::invalidate() {
    if (windowlessSite_) windowlessSite_->InvalidateRect(nullptr, TRUE);
    window_.invalidate();
}

}  // namespace zu::win
