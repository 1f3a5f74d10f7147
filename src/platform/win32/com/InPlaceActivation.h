#pragma once
// In-place activation of the control in its container, in the style the site offers:
// windowless when the site supports it and agrees (the container then draws the control
// through IViewObject and is asked to repaint its rectangle), otherwise windowed, with a
// child window of the site's window that paints the figure itself.
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>

#include "platform/win32/ComSupport.h"
#include "platform/win32/com/ControlWindow.h"

namespace zu::win {

class InPlaceActivation {
public:
    explicit InPlaceActivation(HINSTANCE module) : module_(module) {}

    // Activates through `site` (when it supports in-place activation at all). `parent`
    // and `rect` are the verb's window and rectangle, used when the site gives none.
    HRESULT activate(IOleClientSite* site, HWND parent, const RECT* rect);
    // Destroys the window (if any) and tells the site; nothing when not active.
    HRESULT deactivate();
    HRESULT setObjectRects(const RECT& position, const RECT* clip);
    // Asks for a repaint of the control's rectangle: the site's for windowless, the
    // window's otherwise.
    void invalidate();

    HWND window() const { return window_.get(); }
    const RECT& position() const { return position_; }

private:
    HINSTANCE module_;
    bool active_ = false;
    ComPtr<IOleInPlaceSite> site_;
    ComPtr<IOleInPlaceSiteEx> siteEx_;
    ComPtr<IOleInPlaceSiteWindowless> windowlessSite_;  // set only while active windowless
    ControlWindow window_;
    RECT position_{};
};

}  // namespace zu::win
