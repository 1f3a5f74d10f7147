#include "platform/win32/com/ControlWindow.h"

#include "control/Canvas.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/com/ComBoundary.h"
#include "platform/win32/com/GdiCanvas.h"

namespace zu::win {

namespace {

constexpr wchar_t kClassName[] = L"ZeltoUpdateControlWindow";

// The figure depends on nothing but the window's size, so the window needs no link back
// to the control object.
void paintClient(HWND window, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    atBoundary([&] {  // a window procedure is an entry point too
        GdiCanvas canvas(dc);
        drawControl(canvas, Rect{client.left, client.top, client.right, client.bottom});
        return S_OK;
    });
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
            paintClient(window, BeginPaint(window, &paint));
            EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:  // a picture of the window (printing, PrintWindow)
            paintClient(window, reinterpret_cast<HDC>(wParam));
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void registerClass(HINSTANCE module) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(module, kClassName, &wc)) return;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throwLastError("RegisterClassEx");
}

}  // namespace

ControlWindow::ControlWindow(HINSTANCE module, HWND parent, const RECT& position, const RECT& clip) {
    registerClass(module);
    window_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, position.left,
                              position.top, position.right - position.left, position.bottom - position.top, parent,
                              nullptr, module, nullptr);
    if (!window_) throwLastError("CreateWindowEx");
    place(position, clip);
    ShowWindow(window_, SW_SHOWNA);
}

void ControlWindow::reset() {
    if (window_) DestroyWindow(std::exchange(window_, nullptr));
}

void ControlWindow::place(const RECT& position, const RECT& clip) {
    if (!window_) return;
    MoveWindow(window_, position.left, position.top, position.right - position.left,
               position.bottom - position.top, TRUE);
    // Only the part inside the clip rectangle shows; the region is in window coordinates.
    RECT visible{};
    IntersectRect(&visible, &position, &clip);
    if (EqualRect(&visible, &position)) {
        SetWindowRgn(window_, nullptr, TRUE);
        return;
    }
    OffsetRect(&visible, -position.left, -position.top);
    HRGN region = CreateRectRgnIndirect(&visible);
    if (region && !SetWindowRgn(window_, region, TRUE)) DeleteObject(region);  // the window owns it on success
}

void ControlWindow::invalidate() {
    if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void unregisterControlWindowClass(HINSTANCE module) { UnregisterClassW(kClassName, module); }

}  // namespace zu::win
