// Hosts the registered control in the ATL container that Wine ships (atl100.dll), as a
// desktop program embeds a control by ProgID: AtlAxWinInit, then a child window of class
// "AtlAxWin100" whose text is the ProgID, inside a grey top-level window.
// Usage:
//   zu_e2e_atlhost paint IMAGE.bmp   pumps until the control has painted, copies the host
//                                    window from the screen (needs a real display), saves
//                                    it and checks its pixels
//   zu_e2e_atlhost paint-windowed IMAGE.bmp
//                                    the same in a plain in-place site of this program's
//                                    own that offers no windowless activation, so the
//                                    control paints in a window of its own
//   zu_e2e_atlhost reenter           runs Update; while its dialog is up, calls again as
//                                    a page would, closes the container (releasing the
//                                    control) and closes the dialog
// Prints "ok NAME" or "FAIL NAME: why" per check and "mode windowed|windowless"; exits 0
// when every check passed, 1 when one failed, 2 when the container could not be set up.
// It never waits longer than about a minute.
#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kProgId[] = L"ZELTOUPDATE.ZeltoUpdateCtrl.1";
constexpr wchar_t kDialogCaption[] = L"Actualiza\u00e7\u00e3o de Ficheiros";
const HRESULT kBusy = HRESULT_FROM_WIN32(ERROR_BUSY);  // what the control answers while Update runs
constexpr DISPID kProductName = 5, kAddSetup = 9, kGetXmlSetups = 11, kUpdate = 12;

// The control's place in the host window's client area.
constexpr RECT kControl{40, 30, 280, 150};  // 240 by 120
constexpr int kHostWidth = 320, kHostHeight = 180;
constexpr COLORREF kGrey = RGB(128, 128, 128);

int failures = 0;

void check(bool ok, const char* name, const std::string& why = {}) {
    if (ok)
        std::printf("ok %s\n", name);
    else
        std::printf("FAIL %s: %s\n", name, why.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

std::string hex(unsigned long v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08lx", v);
    return buffer;
}

// Serves the thread's messages for `ms` milliseconds (or until `done` turns true).
void pump(DWORD ms, const bool* done = nullptr) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms && !(done && *done)) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

struct Container {
    HMODULE atl = nullptr;
    HWND frame = nullptr;
    HWND host = nullptr;
    HRESULT(WINAPI* getControl)(HWND, IUnknown**) = nullptr;

    // The grey top-level window.
    bool openFrame() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = CreateSolidBrush(kGrey);
        wc.lpszClassName = L"ZuAtlHostFrame";
        RegisterClassW(&wc);
        RECT outer{0, 0, kHostWidth, kHostHeight};
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
        frame = CreateWindowExW(0, wc.lpszClassName, L"ZeltoUpdate em ATL", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20,
                                20, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                wc.hInstance, nullptr);
        if (!frame) return false;
        ShowWindow(frame, SW_SHOWNORMAL);
        UpdateWindow(frame);
        return true;
    }

    // The frame with Wine's ATL host window in it, which creates the control by ProgID.
    bool openAtl() {
        atl = LoadLibraryW(L"atl100.dll");
        if (!atl) return false;
        auto init = reinterpret_cast<BOOL(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
        getControl = reinterpret_cast<decltype(getControl)>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl")));
        if (!init || !getControl || !init() || !openFrame()) return false;
        host = CreateWindowExW(0, L"AtlAxWin100", kProgId, WS_CHILD | WS_VISIBLE, kControl.left, kControl.top,
                               kControl.right - kControl.left, kControl.bottom - kControl.top, frame, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        return host != nullptr;
    }

    // The control's IDispatch (null when the container holds no control).
    IDispatch* dispatch() const {
        IUnknown* unknown = nullptr;
        if (FAILED(getControl(host, &unknown)) || !unknown) return nullptr;
        IDispatch* d = nullptr;
        unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
        unknown->Release();
        return d;
    }

    IUnknown* control() const {
        IUnknown* unknown = nullptr;
        return SUCCEEDED(getControl(host, &unknown)) ? unknown : nullptr;
    }
};

// Windowed when the control answers a child window of `parent`; prints the mode.
bool windowed(IUnknown* control, HWND parent) {
    IOleWindow* window = nullptr;
    HWND own = nullptr;
    if (control && SUCCEEDED(control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
        if (FAILED(window->GetWindow(&own))) own = nullptr;
        window->Release();
    }
    const bool answer = own && GetParent(own) == parent;
    std::printf("mode %s\n", answer ? "windowed" : "windowless");
    return answer;
}

// --- paint ---------------------------------------------------------------------------

bool saveBitmap(const std::wstring& path, const void* bits, int width, int height) {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD rowBytes = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    const bool ok = fwrite(&file, sizeof file, 1, f) == 1 && fwrite(&header, sizeof header, 1, f) == 1 &&
                    fwrite(bits, imageBytes, 1, f) == 1;
    fclose(f);
    return ok;
}

// Copies the frame's client area from the screen, saves it and checks what it shows.
int captureAndCheck(Container& c, const std::wstring& imagePath) {
    RedrawWindow(c.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    pump(500);

    // The client area as the screen shows it.
    POINT origin{0, 0};
    ClientToScreen(c.frame, &origin);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kHostWidth, kHostHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, kHostWidth, kHostHeight, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    check(saveBitmap(imagePath, bits, kHostWidth, kHostHeight), "image saved");

    // Bottom-up rows of 24-bit BGR pixels.
    const DWORD rowBytes = ((kHostWidth * 3 + 3) / 4) * 4;
    auto pixel = [&](int x, int y) {
        const auto* p = static_cast<const BYTE*>(bits) + (kHostHeight - 1 - y) * rowBytes + x * 3;
        return RGB(p[2], p[1], p[0]);
    };
    auto dark = [](COLORREF color) { return GetRValue(color) < 64 && GetGValue(color) < 64 && GetBValue(color) < 64; };
    auto describe = [&](int x, int y) { return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + hex(pixel(x, y)); };
    const int midX = (kControl.left + kControl.right) / 2, midY = (kControl.top + kControl.bottom) / 2;

    check(pixel(midX, midY) == RGB(255, 255, 255), "centre is white", describe(midX, midY));
    check(pixel(kControl.left + 3, kControl.top + 3) == RGB(255, 255, 255), "corner inside the control is white",
          describe(kControl.left + 3, kControl.top + 3));
    // The ellipse's outline crosses the middle row at both ends of the control.
    auto outlineNear = [&](int from, int to) {
        for (int x = from; x <= to; ++x)
            if (dark(pixel(x, midY))) return true;
        return false;
    };
    check(outlineNear(kControl.left, kControl.left + 3), "outline crosses the middle row at the left",
          describe(kControl.left, midY));
    check(outlineNear(kControl.right - 4, kControl.right - 1), "outline crosses the middle row at the right",
          describe(kControl.right - 1, midY));
    for (POINT p : {POINT{10, 10}, POINT{kControl.left - 5, midY}, POINT{kControl.right + 5, midY},
                    POINT{midX, kControl.bottom + 5}, POINT{kHostWidth - 5, kHostHeight - 5}})
        check(pixel(p.x, p.y) == kGrey, "container grey around the control", describe(p.x, p.y));

    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return failures ? 1 : 0;
}

int paint(Container& c, const std::wstring& imagePath) {
    pump(1500);
    IUnknown* control = c.control();
    windowed(control, c.host);
    if (control) control->Release();
    return captureAndCheck(c, imagePath);
}

// A plain in-place site: no IOleInPlaceSiteEx, no windowless activation.
class PlainSite final : public IOleClientSite, public IOleInPlaceSite {
public:
    PlainSite(HWND window, RECT position) : window_(window), position_(position) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
        if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives as long as the program's run
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override { return *out = nullptr, E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** out) override { return *out = nullptr, E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    STDMETHODIMP GetWindow(HWND* window) override { return *window = window_, S_OK; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *document = nullptr;
        *position = *clip = position_;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

private:
    HWND window_;
    RECT position_;
};

int paintWindowed(Container& c, const std::wstring& imagePath) {
    CLSID clsid{};
    IOleObject* control = nullptr;
    if (FAILED(CLSIDFromProgID(kProgId, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&control)))) {
        std::printf("FAIL the control cannot be created\n");
        return 2;
    }
    PlainSite site(c.frame, kControl);
    control->SetClientSite(&site);
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        persist->InitNew();
        persist->Release();
    }
    const HRESULT hr = control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, c.frame, &kControl);
    check(hr == S_OK, "in-place activation", hex(static_cast<unsigned long>(hr)));
    pump(1000);
    check(windowed(control, c.frame), "the control has a window of its own in the site's window");
    const int code = captureAndCheck(c, imagePath);
    control->Close(OLECLOSE_NOSAVE);
    control->SetClientSite(nullptr);
    control->Release();
    return code;
}

// --- reenter -------------------------------------------------------------------------

HRESULT invoke(IDispatch* d, DISPID id, WORD flags, VARIANT* argument, VARIANT* result, EXCEPINFO* exception) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument, flags == DISPATCH_PROPERTYPUT ? &put : nullptr, argument ? 1u : 0u,
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return d->Invoke(id, IID_NULL, 0, flags, &params, result, exception, nullptr);
}

// The code a script sees as e.number.
HRESULT scriptCode(HRESULT hr, const EXCEPINFO& e) { return hr == DISP_E_EXCEPTION ? e.scode : hr; }

struct Reentry {
    Container* container;
    IDispatch* control;  // the host's one reference, given up while the run is going on
    HRESULT(STDAPICALLTYPE* canUnloadNow)();
    bool done = false;
};
Reentry* reentry = nullptr;

BOOL CALLBACK findButton(HWND child, LPARAM out) {
    wchar_t text[32] = {};
    GetWindowTextW(child, text, 32);
    if (lstrcmpW(text, L"Fechar") == 0 && IsWindowEnabled(child)) {
        *reinterpret_cast<HWND*>(out) = child;
        return FALSE;
    }
    return TRUE;
}

// Runs from the dialog's message loop, as the page's own events would.
void CALLBACK onTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    Reentry& r = *reentry;
    HWND dialog = FindWindowW(L"#32770", kDialogCaption);
    if (!dialog) return;
    if (r.control) {
        struct Call {
            const char* name;
            DISPID id;
            WORD flags;
            bool withArgument;
        };
        const Call refused[] = {{"nested Update is refused", kUpdate, DISPATCH_METHOD, false},
                                {"nested GetXMLSetups is refused", kGetXmlSetups, DISPATCH_METHOD, false},
                                {"nested AddSetup is refused", kAddSetup, DISPATCH_METHOD, true},
                                {"nested property write is refused", kProductName, DISPATCH_PROPERTYPUT, true}};
        for (const Call& call : refused) {
            VARIANT argument;
            VariantInit(&argument);
            argument.vt = VT_I2;
            argument.iVal = 1;
            VARIANT result;
            VariantInit(&result);
            EXCEPINFO e{};
            const HRESULT hr = invoke(r.control, call.id, call.flags, call.withArgument ? &argument : nullptr,
                                      &result, &e);
            check(scriptCode(hr, e) == kBusy, call.name, "got " + hex(static_cast<unsigned long>(scriptCode(hr, e))));
            SysFreeString(e.bstrSource);
            SysFreeString(e.bstrDescription);
            VariantClear(&result);
        }
        VARIANT name;
        VariantInit(&name);
        EXCEPINFO e{};
        const HRESULT hr = invoke(r.control, kProductName, DISPATCH_PROPERTYGET, nullptr, &name, &e);
        check(hr == S_OK && name.vt == VT_BSTR && lstrcmpW(name.bstrVal, L"Dic") == 0,
              "property read answers during the run", hex(static_cast<unsigned long>(hr)));
        VariantClear(&name);

        // The page goes away: its reference and the container's are released mid-run.
        r.control->Release();
        r.control = nullptr;
        DestroyWindow(r.container->host);
        r.container->host = nullptr;
        check(r.canUnloadNow() == S_FALSE, "the control lives on while Update runs");
    }
    HWND button = nullptr;
    EnumChildWindows(dialog, findButton, reinterpret_cast<LPARAM>(&button));
    if (!button) return;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    KillTimer(window, id);
}

int reenter(Container& c) {
    pump(300);
    IDispatch* control = c.dispatch();
    if (!control) {
        std::printf("FAIL the container holds no control\n");
        return 2;
    }
    // The module that holds the control's code (COM may have loaded it by its short name).
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(*reinterpret_cast<void**>(control)), &module);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    auto canUnloadNow = module ? reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")))
                               : nullptr;
    if (!canUnloadNow) {
        std::printf("FAIL the control's module exports no DllCanUnloadNow\n");
        return 2;
    }
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(L"Dic");
    invoke(control, kProductName, DISPATCH_PROPERTYPUT, &name, nullptr, nullptr);
    VariantClear(&name);

    Reentry r{&c, control, canUnloadNow};
    reentry = &r;
    SetTimer(c.frame, 1, 200, onTimer);
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO e{};
    const HRESULT hr = invoke(control, kUpdate, DISPATCH_METHOD, nullptr, &result, &e);
    check(hr == S_OK && result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE, "the first Update ends normally",
          hex(static_cast<unsigned long>(scriptCode(hr, e))));
    check(r.control == nullptr, "the page re-entered while the dialog was up");
    check(canUnloadNow() == S_OK, "the control ends once Update has returned");
    return failures ? 1 : 0;
}

// Ends the process if the container or the control hang.
DWORD WINAPI deadline(void*) {
    Sleep(60000);
    std::printf("FAIL gave up after 60 seconds\n");
    std::fflush(stdout);
    ExitProcess(3);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring mode = argv[1];
    CloseHandle(CreateThread(nullptr, 0, deadline, nullptr, 0, nullptr));
    if (FAILED(OleInitialize(nullptr))) return 2;
    Container container;
    const bool ownSite = mode == L"paint-windowed";
    if (!(ownSite ? container.openFrame() : container.openAtl())) {
        std::printf("FAIL the container could not be set up (error %lu)\n", GetLastError());
        return 2;
    }
    int code = 2;
    if (mode == L"paint" && argc > 2) code = paint(container, argv[2]);
    if (ownSite && argc > 2) code = paintWindowed(container, argv[2]);
    if (mode == L"reenter") code = reenter(container);
    if (container.frame) DestroyWindow(container.frame);
    pump(200);
    OleUninitialize();
    return code;
}
