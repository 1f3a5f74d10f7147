// An https page drives the control to https catalogues: the control, sited in a page of
// the https server that ZU_TLS_BASE names ("https://localhost:port") and with that origin
// on the machine's allow-list, fetches both catalogues of the sample site there. The https
// runner (tests/e2e/run_tls.py) sets the variable after preparing the prefix (the sample
// product installed, the server's root trusted by this process); without it the test is
// skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/Text.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/com/ControlObject.h"
#include "platform/win32/com/Win32Ports.h"
#include "win32/BrowserSite.h"
#include "win32/MachinePolicy.h"

namespace zu::win {
namespace {

// Invokes the member NAME as a page script would: a property write with `value`, or a
// method call without arguments whose text answer is returned.
std::wstring invoke(IDispatch& page, const wchar_t* name, const wchar_t* value = nullptr) {
    std::wstring member = name;
    LPOLESTR names[] = {member.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(S_OK, page.GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << narrow(member);
    Variant result;
    HRESULT hr = S_OK;
    if (value) {
        Variant argument = Variant::fromBstr(value);
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS put{argument.get(), &putId, 1, 1};
        hr = page.Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
    } else {
        DISPPARAMS none{};
        hr = page.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, result.put(), nullptr, nullptr);
    }
    EXPECT_EQ(S_OK, hr) << narrow(member);
    return result.get()->vt == VT_BSTR && result.get()->bstrVal ? result.get()->bstrVal : L"";
}

TEST(TlsPageTest, HttpsPageFetchesHttpsCatalogues) {
    const char* base = std::getenv("ZU_TLS_BASE");
    if (!base || !*base) GTEST_SKIP() << "ZU_TLS_BASE names no https server";
    const std::wstring origin = widen(base);

    ComApartment apartment;
    ModuleContext module{GetModuleHandleW(nullptr)};
    test::MachinePolicy policy;
    policy.setList(KEY_WOW64_32KEY, L"AllowedOrigins", {origin});
    test::FakeBrowser browser;
    browser.location = origin + L"/actualizar.html";
    test::BrowserClientSite site;
    site.browser = &browser;

    ComPtr<IUnknown> control;
    ASSERT_EQ(S_OK, ControlObject::create(module, makeWin32Ports(module.instance()), IID_IUnknown, control.putVoid()));
    ASSERT_EQ(S_OK, control.as<IOleObject>(IID_IOleObject)->SetClientSite(&site));
    {
        auto dispatch = control.as<IDispatch>(IID_IDispatch);
        IDispatch& page = *dispatch.get();
        invoke(page, L"productName", L"Dic");
        invoke(page, L"productVersion", L"3.0");
        invoke(page, L"catalogURL", (origin + L"/setups").c_str());
        invoke(page, L"productsCatalogURL", (origin + L"/products").c_str());

        const std::wstring setups = invoke(page, L"GetXMLSetups");
        EXPECT_NE(std::wstring::npos, setups.find(L"<setup id=\"1\"")) << narrow(setups);
        EXPECT_NE(std::wstring::npos, setups.find(L"prodId=\"77\"")) << narrow(setups);
        EXPECT_EQ(std::wstring::npos, setups.find(L"<errors")) << "not the error catalogue: " << narrow(setups);

        const std::wstring products = invoke(page, L"GetXMLProducts");
        EXPECT_NE(std::wstring::npos, products.find(L"<product id=\"b\"")) << narrow(products);
    }
    control.as<IOleObject>(IID_IOleObject)->SetClientSite(nullptr);
}

}  // namespace
}  // namespace zu::win
