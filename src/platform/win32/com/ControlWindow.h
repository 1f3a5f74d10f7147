#pragma once
// The control's own child window, for containers that host it windowed: it shows the
// control's figure over its whole client area and is destroyed with its owner.
#include <windows.h>

#include <utility>

namespace zu::win {

class ControlWindow {
public:
    ControlWindow() = default;
    // A visible child of `parent` at `position` (the parent's client coordinates), showing
    // only the part inside `clip`. Throws ComError when the window cannot be made.
    ControlWindow(HINSTANCE module, HWND parent, const RECT& position, const RECT& clip);
    ControlWindow(ControlWindow&& o) noexcept : window_(std::exchange(o.window_, nullptr)) {}
    ControlWindow& operator=(ControlWindow&& o) noexcept {
        std::swap(window_, o.window_);
        return *this;
    }
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;
    ~ControlWindow() { reset(); }

    HWND get() const { return window_; }
    explicit operator bool() const { return window_ != nullptr; }
    void reset();

    void place(const RECT& position, const RECT& clip);
    void invalidate();

private:
    HWND window_ = nullptr;
};

// The window class belongs to the module that registered it: a module that is being
// unloaded removes it (a later load may sit at another address).
void unregisterControlWindowClass(HINSTANCE module);

}  // namespace zu::win
