// The control's COM object as a container hosts it: persistence through a property bag
// and a stream, drawing through IViewObject, in-place activation windowless and windowed,
// the scripting surface through IDispatch and the type library, and calls that re-enter
// while Update runs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "control/DispatchTable.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/com/ContainerPageSite.h"
#include "platform/win32/com/ControlObject.h"
#include "platform/win32/com/Guids.h"
#include "support/SidePorts.h"
#include "support/TestHttpServer.h"
#include "support/TestPorts.h"

namespace zu::win {
namespace {

// A container's property bag: named values kept in memory.
class MemoryPropertyBag final : public IPropertyBag {
public:
    // Only IUnknown and IPropertyBag are answered, both with the same pointer.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = (iid == IID_IUnknown || iid == IID_IPropertyBag) ? static_cast<IPropertyBag*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // A name never written gives E_INVALIDARG, which is how the control learns the bag lacks a
    // value; a found value is copied into the caller's variant.
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return E_INVALIDARG;
        return VariantCopy(value, it->second.get());
    }
    // values[name] creates the entry on first write; VariantCopy clears the destination first, so
    // writing a name twice keeps only the last value.
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
        return VariantCopy(values[name].put(), value);
    }
    // Keyed by the exact wide name, so lookups are case-sensitive.
    std::map<std::wstring, Variant> values;
};

class ControlHostingTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, so a failed create still returns, with an empty pointer that the
    // caller's later calls will trip over.
    static ComPtr<IUnknown> newControl(ModuleContext& module) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, ControlObject::create(module, makeWin32Ports(module.instance()), IID_IUnknown,
                                              object.putVoid()));
        return object;
    }
    // Goes back from the object's IDispatch to the C++ object so a test can reach the control's
    // properties directly.
    static ControlObject& impl(const ComPtr<IUnknown>& object) {
        return *static_cast<ControlObject*>(static_cast<IDispatch*>(object.as<IDispatch>(IID_IDispatch).get()));
    }
    static ControlProperties sampleProperties() {
        ControlProperties p;
        p.allowUploads = true;
        p.downloadURL = "http://s/dl?f=";
        p.catalogURL = "http://s/cat.asp";
        p.productsCatalogURL = "http://s/prod.xml";
        p.productName = "Dicion\xE1rio";  // code page 1252
        p.productVersion = "3.0";
        p.uploadURL = "http://s/up";
        return p;
    }

    // Declared before module_, so it is constructed first and destroyed last.
    ComApartment apartment_;
    ModuleContext module_{GetModuleHandleW(nullptr)};
};

TEST_F(ControlHostingTest, PropertyBagRoundTripCarriesTheWholePersistedForm) {
    auto saved = newControl(module_);
    impl(saved).control().setProperties(sampleProperties());
    // 3000 by 1000 is the extent that must come back in _ExtentX and _ExtentY and again from the
    // loaded control.
    SIZEL extent{3000, 1000};
    ASSERT_EQ(S_OK, saved.as<IOleObject>(IID_IOleObject)->SetExtent(DVASPECT_CONTENT, &extent));

    MemoryPropertyBag bag;
    // Saved with the dirty flag cleared and all properties written, so every persisted name
    // appears in the bag.
    ASSERT_EQ(S_OK, saved.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Save(&bag, TRUE, TRUE));
    EXPECT_EQ(VT_I4, bag.values[L"_Version"].get()->vt);
    EXPECT_EQ(65536, bag.values[L"_Version"].get()->lVal);
    EXPECT_EQ(3000, bag.values[L"_ExtentX"].get()->lVal);
    EXPECT_EQ(1000, bag.values[L"_ExtentY"].get()->lVal);
    EXPECT_EQ(1u, bag.values.count(L"_StockProps"));
    EXPECT_EQ(VT_BOOL, bag.values[L"allowUploads"].get()->vt);
    EXPECT_EQ(std::wstring(L"Dicion\u00e1rio"), bag.values[L"productName"].get()->bstrVal);

    // A second control loads the bag and must end with exactly the sample properties and the saved
    // extent.
    auto loaded = newControl(module_);
    ASSERT_EQ(S_OK, loaded.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(&bag, nullptr));
    EXPECT_EQ(sampleProperties(), impl(loaded).control().properties());
    SIZEL loadedExtent{};
    loaded.as<IOleObject>(IID_IOleObject)->GetExtent(DVASPECT_CONTENT, &loadedExtent);
    EXPECT_EQ(3000, loadedExtent.cx);
    EXPECT_EQ(1000, loadedExtent.cy);
}

TEST_F(ControlHostingTest, LoadingLeavesPropertiesTheDataLacksAndResetKeepsThemAll) {
    auto saved = newControl(module_);
    impl(saved).control().setProperties(sampleProperties());
    MemoryPropertyBag bag;
    saved.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Save(&bag, TRUE, TRUE);
    // Removing two names shows what Load does with values the data lacks.
    bag.values.erase(L"uploadURL");
    bag.values.erase(L"allowUploads");

    auto loaded = newControl(module_);
    // Set before Load: uploadURL must survive because the bag lacks it, while allowUploads stays
    // at the new control's false.
    impl(loaded).control().setProperty(&ControlProperties::uploadURL, std::string("http://kept/"));
    ASSERT_EQ(S_OK, loaded.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(&bag, nullptr));
    ControlProperties expected = sampleProperties();
    expected.uploadURL = "http://kept/";
    expected.allowUploads = false;
    EXPECT_EQ(expected, impl(loaded).control().properties());

    // InitNew after a load must leave the loaded properties as they are.
    ASSERT_EQ(S_OK, loaded.as<IPersistStreamInit>(IID_IPersistStreamInit)->InitNew());
    EXPECT_EQ(expected, impl(loaded).control().properties());
}

TEST_F(ControlHostingTest, StreamRoundTripAndDirtyFlag) {
    auto saved = newControl(module_);
    auto persist = saved.as<IPersistStreamInit>(IID_IPersistStreamInit);
    // A new control is not dirty until something changes.
    EXPECT_EQ(S_FALSE, persist->IsDirty());

    // A write through the scripting surface marks the control modified.
    auto dispatch = saved.as<IDispatch>(IID_IDispatch);
    Variant value = Variant::fromBstr(L"Dic");
    DISPID putId = DISPID_PROPERTYPUT;
    // A property put passes its value as the single named argument DISPID_PROPERTYPUT, as
    // IDispatch requires.
    DISPPARAMS put{value.get(), &putId, 1, 1};
    ASSERT_EQ(S_OK, dispatch->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, persist->IsDirty());
    impl(saved).control().setProperties(sampleProperties());

    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
    // Saving with the clear-dirty flag resets IsDirty to S_FALSE.
    ASSERT_EQ(S_OK, persist->Save(stream.get(), TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    ULARGE_INTEGER size{}, end{};
    persist->GetSizeMax(&size);
    // A zero seek from the current position reports the bytes written, which must equal
    // GetSizeMax.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end);
    EXPECT_EQ(size.QuadPart, end.QuadPart);

    // Back to the start, because Load reads from the stream's current position.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    auto loaded = newControl(module_);
    ASSERT_EQ(S_OK, loaded.as<IPersistStreamInit>(IID_IPersistStreamInit)->Load(stream.get()));
    EXPECT_EQ(sampleProperties(), impl(loaded).control().properties());
}

TEST_F(ControlHostingTest, DrawsWhiteRectangleAndInscribedEllipseWithTheCurrentPenAndBrush) {
    BITMAPINFO info{};
    // The negative height makes the DIB top-down, so pixel (x, y) is at index y * 120 + x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 120, -60, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const RECT all{0, 0, 120, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A black pen and a gray brush are selected before drawing, so the pixels show that the
    // ellipse uses the DC's current pen and brush.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));

    auto control = newControl(module_);
    // The control draws a white rectangle over these bounds and the ellipse inside them; pixels
    // outside must stay black.
    const RECTL bounds{10, 10, 110, 50};  // 100 by 40
    ASSERT_EQ(S_OK, control.as<IViewObject2>(IID_IViewObject2)
                        ->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0));
    GdiFlush();
    // The mask drops the unused top byte of each 32-bit pixel, leaving 0xRRGGBB.
    auto pixel = [&](int x, int y) { return static_cast<const DWORD*>(bits)[y * 120 + x] & 0xFFFFFF; };
    EXPECT_EQ(0xFFFFFFu, pixel(11, 11)) << "corner inside the rectangle, outside the ellipse";
    EXPECT_EQ(0xFFFFFFu, pixel(109, 49));
    EXPECT_EQ(0x808080u, pixel(60, 30)) << "inside the ellipse: the current brush";
    EXPECT_EQ(0x000000u, pixel(60, 10)) << "top of the ellipse: the current pen";
    EXPECT_EQ(0x000000u, pixel(5, 5)) << "outside the rectangle: untouched";
    EXPECT_EQ(0x000000u, pixel(110, 30));

    // The old bitmap goes back before deletion, because a bitmap still selected into a DC cannot
    // be deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(ControlHostingTest, ScriptingSurfaceReportsSafetyPagesAndNames) {
    auto control = newControl(module_);
    DWORD supported = 0, enabled = 0;
    ASSERT_EQ(S_OK, control.as<IObjectSafety>(IID_IObjectSafety)
                        ->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
    const DWORD safe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    // Only the two safety bits are checked, so other bits in enabled do not change the result.
    EXPECT_EQ(safe, enabled & safe);

    CAUUID pages{};
    ASSERT_EQ(S_OK, control.as<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages)->GetPages(&pages));
    // The page list is allocated by the control and freed by the caller with CoTaskMemFree.
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_TRUE(IsEqualGUID(kPropPageClsid, pages.pElems[0]));
    CoTaskMemFree(pages.pElems);

    DWORD status = 0;
    control.as<IOleObject>(IID_IOleObject)->GetMiscStatus(DVASPECT_CONTENT, &status);
    EXPECT_EQ(0x20191u, status);

    // Id 8 writes the property that the name productsCatalogURL (id 4) reads.
    auto dispatch = control.as<IDispatch>(IID_IDispatch);
    // The name is in upper case and still resolves to 4, so name lookup ignores case.
    wchar_t name[] = L"PRODUCTSCATALOGURL";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(4, id);
    Variant value = Variant::fromBstr(L"http://s/p.xml");
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{value.get(), &putId, 1, 1};
    // The value put through id 8 is then read through id 4, showing both ids reach the same
    // property.
    ASSERT_EQ(S_OK, dispatch->Invoke(8, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));
    Variant read;
    DISPPARAMS none{};
    ASSERT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, read.get(), nullptr, nullptr));
    EXPECT_EQ(std::wstring(L"http://s/p.xml"), read.get()->bstrVal);

    wchar_t unknown[] = L"Nope";
    LPOLESTR unknownNames[] = {unknown};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, unknownNames, 1, 0, &id));
    // An id the table does not hold gives DISP_E_MEMBERNOTFOUND.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              dispatch->Invoke(14, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
}

// The type library in the built module resolves every name to the id of the dispatch table.
TEST_F(ControlHostingTest, TypeLibraryMemberIdsMatchTheDispatchTable) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring ocx = exe;
    // The module is looked for in the parent of the folder holding the test executable.
    ocx = ocx.substr(0, ocx.find_last_of(L'\\')) + L"\\..\\ZeltoUpdate.ocx";
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(ocx.c_str(), REGKIND_NONE, library.put())))
        GTEST_SKIP() << "ZeltoUpdate.ocx not built next to the tests folder";
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(kDispatchIid, info.put()));
    // Every name of the dispatch table must resolve in the type information to the same id the
    // table gives it.
    for (const DispatchMember& m : dispatchTable()) {
        std::wstring name = widen(std::string(m.name));
        LPOLESTR names[] = {name.data()};
        MEMBERID id = 0;
        ASSERT_EQ(S_OK, info->GetIDsOfNames(names, 1, &id)) << m.name;
        EXPECT_EQ(*findMemberId(m.name), id) << m.name;
    }
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_EQ(7, attributes->cVars) << "id 8 is not described";
    info->ReleaseTypeAttr(attributes);
}

}  // namespace
}  // namespace zu::win

namespace zu::win {
namespace {

// The built module loaded as a host loads it: its class objects, the property page on
// dialog 200, and the unload rule.
class LoadedModuleTest : public ::testing::Test {
protected:
    // A skip in SetUp skips the test body; the ASSERT below ends the test if the module lacks
    // either export.
    void SetUp() override {
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path = exe;
        path = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\ZeltoUpdate.ocx";
        module_ = LoadLibraryW(path.c_str());
        if (!module_) GTEST_SKIP() << "ZeltoUpdate.ocx not built next to the tests folder";
        // The cast goes through void* to turn the untyped export into a typed function pointer.
        getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<decltype(canUnloadNow_)>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_TRUE(getClassObject_ && canUnloadNow_);
    }
    // Only a loaded module is freed; TearDown runs before members are destroyed, so apartment_ is
    // still alive then.
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    ComApartment apartment_;
    HMODULE module_ = nullptr;
    HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnloadNow_)() = nullptr;
};

TEST_F(LoadedModuleTest, PropertyPageShowsItsOneTextAndTheModuleUnloadsOnlyWhenUnused) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject_(kPropPageClsid, IID_IClassFactory, factory.putVoid()));
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPropertyPage, page.putVoid()));
    // A live page keeps the module in use.
    EXPECT_EQ(S_FALSE, canUnloadNow_());

    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(std::wstring(L"General"), info.pszTitle);
    // The title is allocated by the page and freed by the caller.
    CoTaskMemFree(info.pszTitle);

    HWND parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 500, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    const RECT area{0, 0, 400, 120};
    ASSERT_EQ(S_OK, page->Activate(parent, &area, FALSE));
    // The dialog is the frame's first child and the text the dialog's first child.
    HWND dialog = GetWindow(parent, GW_CHILD);
    ASSERT_NE(nullptr, dialog);
    HWND text = GetWindow(dialog, GW_CHILD);
    ASSERT_NE(nullptr, text);
    wchar_t buffer[256] = {};
    GetWindowTextW(text, buffer, 256);
    EXPECT_EQ(std::wstring(L"TODO: Place controls to manipulate properties of ZeltoUpdate Control on this dialog."),
              buffer);
    EXPECT_EQ(nullptr, GetWindow(text, GW_HWNDNEXT)) << "one control only";
    // Nothing has changed, so the page is not dirty and Apply still succeeds.
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(S_OK, page->Deactivate());
    DestroyWindow(parent);

    page.reset();
    // factory is still held here, so the expected S_OK shows that only live objects, not the class
    // factory, keep the module in use.
    EXPECT_EQ(S_OK, canUnloadNow_());
    // Only the control and the page have class objects; the type library's id gives
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject_(kTypeLibId, IID_IClassFactory, factory.putVoid()));
}

TEST_F(LoadedModuleTest, ControlFactoryRefusesAggregationAndCreatesTheControl) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject_(kControlClsid, IID_IClassFactory, factory.putVoid()));
    ComPtr<IUnknown> object;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.get()), IID_IUnknown, object.putVoid()));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, object.putVoid()));
    auto classInfo = object.as<IProvideClassInfo>(IID_IProvideClassInfo);
    ASSERT_TRUE(classInfo);
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(S_OK, classInfo->GetClassInfo(coclass.put()));
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(kControlClsid, attributes->guid));
    EXPECT_EQ(TKIND_COCLASS, attributes->typekind);
    coclass->ReleaseTypeAttr(attributes);
    // All three references are dropped first; the expected S_OK shows none remains keeping the
    // module in use.
    object.reset();
    coclass.reset();
    classInfo.reset();
    EXPECT_EQ(S_OK, canUnloadNow_());
}

}  // namespace
}  // namespace zu::win

namespace zu::win {
namespace {

TEST(ModuleResourcesTest, TheModuleHoldsItsResourcesInPortuguese) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\ZeltoUpdate.ocx";
    // Loaded as a data file, so its resources can be looked up without running any of its code.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) GTEST_SKIP() << "ZeltoUpdate.ocx not built next to the tests folder";
    const WORD portuguese = MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE);
    struct Item {
        LPCWSTR type;
        int id;
    };
    const Item items[] = {{RT_BITMAP, 1},     {RT_DIALOG, 200},  {RT_DIALOG, 201},
                          {RT_GROUP_ICON, 203}, {RT_VERSION, 1}, {L"TYPELIB", 1}};
    for (const Item& item : items)
        EXPECT_NE(nullptr, FindResourceExW(module, item.type, MAKEINTRESOURCEW(item.id), portuguese))
            << "resource " << item.id;
    // The string table: 1, 2, 200 and 212 to 230 (string blocks hold 16 ids each).
    for (int id : {1, 2, 200, 212, 230})
        EXPECT_NE(nullptr, FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), portuguese)) << id;
    FreeLibrary(module);
}

}  // namespace
}  // namespace zu::win

namespace zu::win {
namespace {

// A container's in-place site: it may offer the windowless interface and may agree to
// windowless activation; it records what the control tells it.
class TestSite final : public IOleClientSite, public IOleInPlaceSiteWindowless {
public:
    // Whether the site offers the windowless interfaces and whether it agrees to windowless
    // activation are chosen per test.
    TestSite(HWND window, RECT position, bool offersWindowless, bool agreesWindowless)
        : window_(window), position_(position), offersWindowless_(offersWindowless), agrees_(agreesWindowless) {}

    // events records the activation callbacks in order; invalidations counts InvalidateRect and
    // InvalidateRgn calls.
    std::vector<std::string> events;
    int invalidations = 0;

    // The windowless interfaces are answered only when offered, so a plain site is one whose query
    // for IOleInPlaceSiteEx fails.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (offersWindowless_ && (iid == IID_IOleInPlaceSiteEx || iid == IID_IOleInPlaceSiteWindowless))
            *out = static_cast<IOleInPlaceSiteWindowless*>(this);
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    // The comma operator clears the out pointer and then returns the failure.
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override { return *out = nullptr, E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** out) override { return *out = nullptr, E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow
    STDMETHODIMP GetWindow(HWND* window) override { return *window = window_, S_OK; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return events.push_back("OnInPlaceActivate"), S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // No frame or document window is given, and both the position and the clip are the fixed
    // rectangle from the constructor.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *document = nullptr;
        *position = *clip = position_;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return events.push_back("OnInPlaceDeactivate"), S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
    // IOleInPlaceSiteEx
    STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override {
        // FALSE asks the control to redraw itself; the flags are kept in the event so a test can
        // see whether windowless activation was chosen.
        if (noRedraw) *noRedraw = FALSE;
        events.push_back("OnInPlaceActivateEx(" + std::to_string(flags) + ")");
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override { return events.push_back("OnInPlaceDeactivateEx"), S_OK; }
    STDMETHODIMP RequestUIActivate() override { return S_OK; }
    // IOleInPlaceSiteWindowless
    STDMETHODIMP CanWindowlessActivate() override { return agrees_ ? S_OK : S_FALSE; }
    STDMETHODIMP GetCapture() override { return S_FALSE; }
    STDMETHODIMP SetCapture(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetFocus() override { return S_FALSE; }
    STDMETHODIMP SetFocus(BOOL) override { return S_OK; }
    STDMETHODIMP GetDC(LPCRECT, DWORD, HDC* dc) override { return *dc = nullptr, E_NOTIMPL; }
    STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
    STDMETHODIMP InvalidateRect(LPCRECT, BOOL) override { return ++invalidations, S_OK; }
    STDMETHODIMP InvalidateRgn(HRGN, BOOL) override { return ++invalidations, S_OK; }
    STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
    STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
    // The message is left unhandled, with a result of 0.
    STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override { return *result = 0, S_FALSE; }

private:
    HWND window_;
    RECT position_;
    bool offersWindowless_, agrees_;
};

// A 32-bit top-down DIB on a memory DC, filled black, for reading painted pixels.
struct Dib {
    // The negative height makes the DIB top-down, so pixel() reads row y at y * width.
    Dib(int width, int height) : width(width) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    // The old bitmap goes back before the bitmap and DC are deleted.
    ~Dib() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // GdiFlush makes sure pending drawing has reached the bits before they are read.
    DWORD pixel(int x, int y) {
        GdiFlush();
        return static_cast<const DWORD*>(bits)[y * width + x] & 0xFFFFFF;
    }
    int width;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
};

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Destroying the page also destroys any child window the control left in it.
struct PageWindow {
    HWND window = CreateWindowExW(0, L"STATIC", L"page", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
    ~PageWindow() { DestroyWindow(window); }
};

TEST_F(ControlHostingTest, WindowlessSiteThatAgreesHostsTheControlWithoutAWindow) {
    PageWindow page;
    const RECT position{10, 10, 110, 50};
    TestSite site(page.window, position, true, true);
    auto control = newControl(module_);
    auto ole = control.as<IOleObject>(IID_IOleObject);
    ASSERT_EQ(S_OK, ole->SetClientSite(&site));
    // The site offers and agrees, so activation must be windowless and one invalidation asks the
    // site for the first paint.
    ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, page.window, &position));
    EXPECT_EQ(site.events, std::vector<std::string>{"OnInPlaceActivateEx(1)"}) << "ACTIVATE_WINDOWLESS";
    EXPECT_EQ(1, site.invalidations) << "the first paint is asked of the site";

    auto windowless = control.as<IOleInPlaceObjectWindowless>(IID_IOleInPlaceObjectWindowless);
    ASSERT_TRUE(windowless);
    // Set to a window first, so the test sees a failing GetWindow clear it to null.
    HWND own = page.window;
    EXPECT_EQ(E_FAIL, windowless->GetWindow(&own));
    EXPECT_EQ(nullptr, own);
    EXPECT_EQ(nullptr, GetWindow(page.window, GW_CHILD)) << "no window of its own";
    LRESULT answer = 1;
    EXPECT_EQ(S_FALSE, windowless->OnWindowMessage(WM_LBUTTONDOWN, 0, 0, &answer)) << "left to the container";

    // The container paints it: without bounds the figure fills the in-place rectangle.
    const RECT moved{20, 5, 120, 45};
    // Draw below passes no bounds, so the control draws over this rectangle, 100 by 40 at (20, 5).
    ASSERT_EQ(S_OK, windowless->SetObjectRects(&moved, &moved));
    Dib dib(140, 60);
    ASSERT_EQ(S_OK, control.as<IViewObject2>(IID_IViewObject2)
                        ->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dib.dc, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(0xFFFFFFu, dib.pixel(21, 6)) << "inside the moved rectangle";
    EXPECT_EQ(0xFFFFFFu, dib.pixel(70, 25));
    // At x = 20, the left edge, and y = 25, the middle row, lies the ellipse's leftmost point,
    // drawn in the black pen.
    EXPECT_EQ(0x000000u, dib.pixel(20, 25)) << "the outline at its left end";
    EXPECT_EQ(0x000000u, dib.pixel(15, 25)) << "outside: untouched";
    EXPECT_EQ(0x000000u, dib.pixel(125, 25));

    // A reload repaints through the site.
    ASSERT_EQ(S_OK, control.as<IPersistStreamInit>(IID_IPersistStreamInit)->InitNew());
    // InitNew brings a second invalidation through the site.
    EXPECT_EQ(2, site.invalidations);

    EXPECT_EQ(S_OK, windowless->InPlaceDeactivate());
    EXPECT_EQ(site.events.back(), "OnInPlaceDeactivateEx");
    // A second deactivation still succeeds and adds no event, leaving two.
    EXPECT_EQ(S_OK, windowless->InPlaceDeactivate()) << "a second deactivation is harmless";
    EXPECT_EQ(2u, site.events.size());
    // The control is closed and loses its site before the stack site goes away.
    ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
}

TEST_F(ControlHostingTest, WithoutWindowlessAgreementTheControlPaintsInAChildOfTheSiteWindow) {
    struct Case {
        const char* name;
        bool offers, agrees;
        const char* activated;
        const char* deactivated;
    };
    const Case cases[] = {
        {"site refuses windowless", true, false, "OnInPlaceActivateEx(0)", "OnInPlaceDeactivateEx"},
        {"plain in-place site", false, false, "OnInPlaceActivate", "OnInPlaceDeactivate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWindow page;
        TestSite site(page.window, RECT{10, 10, 110, 50}, c.offers, c.agrees);
        auto control = newControl(module_);
        auto ole = control.as<IOleObject>(IID_IOleObject);
        ASSERT_EQ(S_OK, ole->SetClientSite(&site));
        // SHOW with no parent or rectangle: the control gets both from the site's GetWindow and
        // GetWindowContext.
        ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, nullptr, nullptr));
        EXPECT_EQ(site.events, std::vector<std::string>{c.activated});

        auto inPlace = control.as<IOleInPlaceObject>(IID_IOleInPlaceObject);
        HWND own = nullptr;
        ASSERT_EQ(S_OK, inPlace->GetWindow(&own));
        ASSERT_TRUE(IsWindow(own));
        EXPECT_EQ(page.window, GetParent(own));
        EXPECT_TRUE(GetWindowLongPtrW(own, GWL_STYLE) & WS_VISIBLE);
        // The window's screen rectangle mapped into the page's client coordinates.
        auto placed = [&] {
            RECT r{};
            GetWindowRect(own, &r);
            MapWindowPoints(nullptr, page.window, reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        EXPECT_TRUE(same(placed(), RECT{10, 10, 110, 50}));

        // Moved and clipped by the container: only the part inside the clip shows.
        const RECT position{20, 30, 220, 130}, clip{20, 30, 120, 130};
        // The window region is the clip relative to the window's origin: {20, 30, 120, 130} less
        // (20, 30) gives {0, 0, 100, 100}.
        ASSERT_EQ(S_OK, inPlace->SetObjectRects(&position, &clip));
        EXPECT_TRUE(same(placed(), position));
        RECT region{};
        EXPECT_EQ(SIMPLEREGION, GetWindowRgnBox(own, &region));
        EXPECT_TRUE(same(region, RECT{0, 0, 100, 100}));

        // It paints the figure over its client area by itself.
        Dib dib(200, 100);
        // The DIB is 200 by 100, the size of the moved window, so its edges are the figure's
        // edges.
        SendMessageW(own, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dib.dc), PRF_CLIENT);
        EXPECT_EQ(0xFFFFFFu, dib.pixel(100, 50));
        EXPECT_EQ(0xFFFFFFu, dib.pixel(2, 2));
        EXPECT_EQ(0x000000u, dib.pixel(0, 50)) << "the outline at its left end";
        EXPECT_EQ(0x000000u, dib.pixel(199, 50)) << "and at its right end";
        // The site is never asked to invalidate; the windowed control paints on its own.
        EXPECT_EQ(0, site.invalidations) << "a windowed control repaints itself";

        ASSERT_EQ(S_OK, inPlace->InPlaceDeactivate());
        // Deactivation destroys the control's window, and GetWindow then fails.
        EXPECT_FALSE(IsWindow(own)) << "destroyed on deactivation";
        EXPECT_EQ(site.events.back(), c.deactivated);
        EXPECT_EQ(E_FAIL, inPlace->GetWindow(&own));
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
    }
}

// The control over the test's ports: a scripted dialog whose pumps stand for the page's
// messages served while Update runs.
class TestPortSet final : public PortSet {
public:
    // The core works only on world's ports, so it sees no page, while the object feeds
    // containerSite.
    test::TestPorts world;
    ContainerPageSite containerSite;  // fed by the object; the core asks world.site (no page)
    Ports ports() override { return world.ports(); }
    ContainerPageSite& pageSite() override { return containerSite; }
};

TEST_F(ControlHostingTest, UpdateRefusesThePageAndOutlivesItsLastReferenceWhileItRuns) {
    test::TempFolder folder;
    test::TestHttpServer server;
    server.route("/dl", [](const test::HttpRequest&) { return test::HttpResponse::ok(std::string(40000, 'p')); });
    auto ports = std::make_unique<TestPortSet>();
    test::TestPorts& world = ports->world;
    // The raw pointer is the page's only reference; it is released inside the pump, in the middle
    // of Update.
    IDispatch* page = nullptr;  // the page's one reference
    ASSERT_EQ(S_OK, ControlObject::create(module_, std::move(ports), IID_IDispatch, reinterpret_cast<void**>(&page)));
    ZeltoUpdateControl& control = static_cast<ControlObject*>(page)->control();
    control.setProperty(&ControlProperties::productName, std::string("Dic"));
    control.setProperty(&ControlProperties::downloadURL, server.url("/dl?f="));
    control.state().tokens.appDataFolder = folder.path();
    control.state().catalogDocument = world.xml->createDocument();
    ASSERT_TRUE(control.state().catalogDocument.loadXML(
        "<catalog><setups><setup id='1' name='a.msi' size='39Kb'/></setups></catalog>"));
    control.state().setups = control.state().catalogDocument.selectSingleNode("catalog/setups");
    control.addSetup(1);

    const HRESULT busy = HRESULT_FROM_WIN32(ERROR_BUSY);
    bool reentered = false;
    // Only the first pump re-enters: a second Update, a property put and a property-bag load are
    // refused with ERROR_BUSY, while a property get still answers the value set before the run.
    world.dialog.onPump = [&](int pump) {
        if (pump != 1) return;
        reentered = true;
        DISPPARAMS none{};
        EXCEPINFO exception{};
        EXPECT_EQ(DISP_E_EXCEPTION, page->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &exception, nullptr));
        EXPECT_EQ(busy, exception.scode) << "a script sees it as e.number";
        // The exception's strings belong to the caller, who frees them.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        Variant value = Variant::fromBstr(L"Outro");
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS put{value.get(), &putId, 1, 1};
        EXPECT_EQ(busy, page->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));
        Variant read;
        EXPECT_EQ(S_OK, page->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, read.get(), nullptr, nullptr));
        EXPECT_EQ(std::wstring(L"Dic"), read.get()->bstrVal);
        {
            MemoryPropertyBag bag;
            ComPtr<IPersistPropertyBag> persist;
            page->QueryInterface(IID_IPersistPropertyBag, persist.putVoid());
            EXPECT_EQ(busy, persist->Load(&bag, nullptr)) << "the host cannot reload the properties either";
        }
        // The page goes away in the middle of the run.
        page->Release();
        EXPECT_FALSE(module_.canUnload()) << "the object lives until Update returns";
    };

    Variant result;
    DISPPARAMS none{};
    // The outer Update still completes and returns true after the page's reference is gone, and
    // only then can the module unload.
    ASSERT_EQ(S_OK, page->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &none, result.get(), nullptr, nullptr));
    EXPECT_TRUE(reentered);
    EXPECT_EQ(VT_BOOL, result.get()->vt);
    EXPECT_EQ(VARIANT_TRUE, result.get()->boolVal);
    EXPECT_TRUE(module_.canUnload()) << "the last reference ended with the call";
}

// Trust settings that cannot be read (a fault of the machine's policy store): every entry
// point that asks whether the page may drive the control answers with the failure's code,
// Invoke as a script exception; nothing escapes the object.
TEST_F(ControlHostingTest, ATrustCheckThatFailsEndsAsTheEntryPointsResult) {
    constexpr HResult kUnreadable = 0x800703F8;  // HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED)
    // read() throws, so every trust check that reads the policy fails with kUnreadable.
    struct UnreadablePolicy final : PolicyStore {
        TrustSettings read() override { throw ComError(kUnreadable, "the policy cannot be read"); }
        std::optional<std::string> installId() override { return std::nullopt; }
        RolloutPolicy rolloutPolicy(const std::string&) override { return {}; }
    };
    struct FailingTrust final : PortSet {
        test::TestPorts world;
        UnreadablePolicy policy;
        ContainerPageSite containerSite;
        // The builder keeps every test port and replaces only the policy store.
        Ports ports() override {
            PortsBuilder builder = world.builder();
            builder.policy = &policy;
            return builder.build();
        }
        ContainerPageSite& pageSite() override { return containerSite; }
    };
    auto ports = std::make_unique<FailingTrust>();
    ports->world.site.url = "https://updates.example.com/page.html";  // a page: its origin is looked up
    ComPtr<IUnknown> object;
    ASSERT_EQ(S_OK, ControlObject::create(module_, std::move(ports), IID_IUnknown, object.putVoid()));

    const DWORD safe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    auto safety = object.as<IObjectSafety>(IID_IObjectSafety);
    DWORD supported = 0, enabled = 0;
    // Both safety calls return the failure's code rather than a safety answer.
    EXPECT_EQ(static_cast<HRESULT>(kUnreadable), safety->SetInterfaceSafetyOptions(IID_IDispatch, safe, safe));
    EXPECT_EQ(static_cast<HRESULT>(kUnreadable), safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));

    DISPPARAMS none{};
    EXCEPINFO exception{};
    Variant read;
    // Through Invoke the failure becomes DISP_E_EXCEPTION, with the code in the exception's scode.
    EXPECT_EQ(DISP_E_EXCEPTION, object.as<IDispatch>(IID_IDispatch)
                                    ->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, read.get(), &exception, nullptr));
    EXPECT_EQ(static_cast<HRESULT>(kUnreadable), exception.scode);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);

    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
    // Loading from a stream also asks whether the page may drive the control, and returns the same
    // code.
    EXPECT_EQ(static_cast<HRESULT>(kUnreadable), object.as<IPersistStreamInit>(IID_IPersistStreamInit)->Load(stream.get()));
}

}  // namespace
}  // namespace zu::win
