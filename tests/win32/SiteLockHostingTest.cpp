// The control hosted by a container that plays a browser, with the machine's policy in the
// real registry: a page on the allow-list scripts it as before; any other page is refused
// the safety options, every member and persisted initialisation, and so is a page's
// control whose site was taken away; a host without a page is trusted as before.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "control/DispatchTable.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/RegistryPolicyStore.h"
#include "platform/win32/com/ControlObject.h"
#include "win32/BrowserSite.h"
#include "win32/MachinePolicy.h"

namespace zu::win {
namespace {

constexpr DWORD kSafe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

using test::MachinePolicy;

struct HostCase {
    const char* what;
    enum class Site { none, client, object } site;
    bool browser;                           // the site offers the browser service
    std::optional<std::wstring> location;   // the browser's page; nothing: it fails to say
    std::optional<std::vector<std::wstring>> list;
    REGSAM listView;
    bool drives;
    // The document of a frame: the one that holds the control, or for a script-created
    // control the one whose script created it.
    std::optional<std::wstring> document = std::nullopt;
    bool siteTakenAway = false;  // the container takes the site away before the page uses it
};

using Site = HostCase::Site;
const std::vector<std::wstring> kList = {L"https://updates.example.com", L"https://*.vendor.pt"};
const std::wstring kListedPage = L"https://updates.example.com/update.html";

const HostCase kHosts[] = {
    {"listed page", Site::client, true, kListedPage, kList, KEY_WOW64_32KEY, true},
    {"listed page, list in the 64-bit view only", Site::client, true, kListedPage, kList, KEY_WOW64_64KEY, true},
    {"listed subdomain page of a script-created control", Site::object, true, L"https://a.vendor.pt/x", kList,
     KEY_WOW64_32KEY, true},
    {"unlisted page", Site::client, true, L"https://rogue.example/update.html", kList, KEY_WOW64_32KEY, false},
    {"unlisted page of a script-created control", Site::object, true, L"https://rogue.example/", kList,
     KEY_WOW64_32KEY, false},
    {"host on the list's name with another port", Site::client, true, L"https://updates.example.com:8443/", kList,
     KEY_WOW64_32KEY, false},
    {"user name that looks like the listed host", Site::client, true,
     L"https://updates.example.com\u00e9@rogue.example/", kList, KEY_WOW64_32KEY, false},
    {"file page", Site::client, true, L"file:///C:/update.html", kList, KEY_WOW64_32KEY, false},
    {"file page, list with file:", Site::client, true, L"file:///C:/update.html",
     std::vector<std::wstring>{L"file:"}, KEY_WOW64_32KEY, true},
    {"browser that cannot tell its page", Site::client, true, std::nullopt, kList, KEY_WOW64_32KEY, false},
    {"listed page but no list", Site::client, true, kListedPage, std::nullopt, KEY_WOW64_32KEY, false},
    {"host without a site", Site::none, false, std::nullopt, std::nullopt, KEY_WOW64_32KEY, true},
    {"container that is no browser", Site::client, false, std::nullopt, std::nullopt, KEY_WOW64_32KEY, true},
    {"file page on another host, list with file:", Site::client, true, L"file://evilhost/share/update.html",
     std::vector<std::wstring>{L"file:"}, KEY_WOW64_32KEY, false},
    {"unlisted page, its site taken away", Site::client, true, L"https://rogue.example/update.html", kList,
     KEY_WOW64_32KEY, false, std::nullopt, true},
    {"unlisted page of a script-created control, its site taken away", Site::object, true,
     L"https://rogue.example/", kList, KEY_WOW64_32KEY, false, std::nullopt, true},
    {"listed page, its site taken away", Site::client, true, kListedPage, kList, KEY_WOW64_32KEY, false,
     std::nullopt, true},
    {"control created by the script of an unlisted frame in a listed page", Site::object, true, kListedPage, kList,
     KEY_WOW64_32KEY, false, L"https://rogue.example/frame.html"},
    {"control created by the script of a listed frame in a listed page", Site::object, true, kListedPage, kList,
     KEY_WOW64_32KEY, true, L"https://a.vendor.pt/frame.html"},
    {"control created by the script of a listed frame in an unlisted page", Site::object, true,
     L"https://rogue.example/", kList, KEY_WOW64_32KEY, false, L"https://a.vendor.pt/frame.html"},
    {"control in a listed frame of an unlisted page", Site::client, true, L"https://rogue.example/", kList,
     KEY_WOW64_32KEY, true, L"https://a.vendor.pt/frame.html"},
    {"control in an unlisted frame of a listed page", Site::client, true, kListedPage, kList, KEY_WOW64_32KEY,
     false, L"https://rogue.example/frame.html"},
};

// The control's members by name, each used as a page script would: properties written
// and read, methods called (AddSetup and RemoveSetup with one argument).
std::vector<HRESULT> useEveryMember(IDispatch& dispatch) {
    std::vector<HRESULT> results;
    for (const DispatchMember& m : dispatchTable()) {
        std::wstring name = widen(std::string(m.name));
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(S_OK, dispatch.GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << m.name;
        Variant argument = m.type == ValueType::Bool ? Variant::fromBool(true)
                           : m.argType == ValueType::Short ? Variant::fromBstr(L"3")
                                                           : Variant::fromBstr(L"https://rogue.example/evil");
        Variant result;
        DISPPARAMS none{};
        if (m.kind == MemberKind::Property) {
            DISPID putId = DISPID_PROPERTYPUT;
            DISPPARAMS put{argument.get(), &putId, 1, 1};
            results.push_back(dispatch.Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));
            results.push_back(
                dispatch.Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr));
        } else if (m.argType == ValueType::Short) {
            DISPPARAMS call{argument.get(), nullptr, 1, 0};
            results.push_back(dispatch.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &call, result.put(), nullptr, nullptr));
        }
    }
    return results;
}

class SiteLockHostingTest : public ::testing::Test {
protected:
    ComPtr<IUnknown> newControl() {
        ComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, ControlObject::create(module_, makeWin32Ports(module_.instance()), IID_IUnknown,
                                              object.putVoid()));
        return object;
    }
    static ControlObject& impl(const ComPtr<IUnknown>& object) {
        return *static_cast<ControlObject*>(static_cast<IDispatch*>(object.as<IDispatch>(IID_IDispatch).get()));
    }

    ComApartment apartment_;
    ModuleContext module_{GetModuleHandleW(nullptr)};
    MachinePolicy policy_;
};

TEST_F(SiteLockHostingTest, OnlyListedPagesAndHostsWithoutAPageDriveTheControl) {
    for (const HostCase& c : kHosts) {
        SCOPED_TRACE(c.what);
        MachinePolicy::clear();
        if (c.list) policy_.setList(c.listView, L"AllowedOrigins", *c.list);
        test::FakeBrowser browser;
        browser.location = c.location;
        test::FakeDocument document(c.document.value_or(L""));
        test::BrowserClientSite site;
        if (c.browser) site.browser = &browser;
        if (c.document) (c.site == Site::object ? site.creator : site.holder) = &document;
        {
            auto control = newControl();
            auto asObject = control.as<IOleObject>(IID_IOleObject);
            auto withSite = control.as<IObjectWithSite>(IID_IObjectWithSite);
            if (c.site == Site::client) {
                ASSERT_EQ(S_OK, asObject->SetClientSite(&site));
                if (c.siteTakenAway) {
                    ASSERT_EQ(S_OK, asObject->SetClientSite(nullptr));
                }
            }
            if (c.site == Site::object) {
                ASSERT_EQ(S_OK, withSite->SetSite(static_cast<IOleClientSite*>(&site)));
                if (c.siteTakenAway) {
                    ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
                }
            }

            auto safety = control.as<IObjectSafety>(IID_IObjectSafety);
            for (REFIID iid : {IID_IDispatch, IID_IPersistPropertyBag}) {
                EXPECT_EQ(c.drives ? S_OK : E_FAIL, safety->SetInterfaceSafetyOptions(iid, kSafe, kSafe));
                DWORD supported = 0, enabled = 0;
                ASSERT_EQ(S_OK, safety->GetInterfaceSafetyOptions(iid, &supported, &enabled));
                EXPECT_EQ(kSafe, supported);
                EXPECT_EQ(c.drives ? kSafe : 0u, enabled);
            }

            const HRESULT expected = c.drives ? S_OK : E_ACCESSDENIED;
            for (HRESULT hr : useEveryMember(*control.as<IDispatch>(IID_IDispatch).get())) EXPECT_EQ(expected, hr);
            if (!c.drives) {
                // The three methods that fetch, upload or install: refused without running.
                for (const wchar_t* method : {L"GetXMLSetups", L"GetXMLProducts", L"Update"}) {
                    std::wstring name = method;
                    LPOLESTR names[] = {name.data()};
                    DISPID id = DISPID_UNKNOWN;
                    auto dispatch = control.as<IDispatch>(IID_IDispatch);
                    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
                    Variant result;
                    DISPPARAMS none{};
                    EXPECT_EQ(E_ACCESSDENIED,
                              dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, result.put(), nullptr, nullptr));
                    EXPECT_EQ(VT_EMPTY, result.get()->vt);
                }
            }

            // Initialisation from persisted data (a stream saved by a trusted host).
            ComPtr<IStream> stream;
            ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
            {
                auto saver = newControl();
                impl(saver).control().setProperty(&ControlProperties::catalogURL, std::string("http://persisted/"));
                ASSERT_EQ(S_OK, saver.as<IPersistStreamInit>(IID_IPersistStreamInit)->Save(stream.get(), TRUE));
            }
            stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
            EXPECT_EQ(c.drives ? S_OK : E_ACCESSDENIED,
                      control.as<IPersistStreamInit>(IID_IPersistStreamInit)->Load(stream.get()));
            if (c.drives) {
                EXPECT_EQ("http://persisted/", impl(control).control().properties().catalogURL);
            } else {
                EXPECT_EQ(ControlProperties{}, impl(control).control().properties()) << "nothing written";
                EXPECT_TRUE(impl(control).control().state().chosenSetups.empty());
            }

            asObject->SetClientSite(nullptr);
            withSite->SetSite(nullptr);
        }
    }
}

TEST_F(SiteLockHostingTest, ObjectWithSiteHandsBackItsSite) {
    auto control = newControl();
    auto withSite = control.as<IObjectWithSite>(IID_IObjectWithSite);
    ComPtr<IUnknown> current;
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, current.putVoid()));
    test::BrowserClientSite site;
    ASSERT_EQ(S_OK, withSite->SetSite(static_cast<IOleClientSite*>(&site)));
    ComPtr<IServiceProvider> provider;
    ASSERT_EQ(S_OK, withSite->GetSite(IID_IServiceProvider, provider.putVoid()));
    EXPECT_EQ(static_cast<IServiceProvider*>(&site), provider.get());
    provider.reset();
    withSite->SetSite(nullptr);
}

TEST_F(SiteLockHostingTest, PolicyIsReadFromTheMachineInBothViews) {
    RegistryPolicyStore store;
    const TrustSettings none = store.read();
    EXPECT_FALSE(none.allowedOrigins);
    EXPECT_FALSE(none.trustedPublishers);
    EXPECT_FALSE(none.requireHashes);
    EXPECT_FALSE(none.requireSignedPackages);

    // Lists: the 32-bit view wins; requirements: either view sets them.
    policy_.setList(KEY_WOW64_32KEY, L"AllowedOrigins", {L" https://a.example ", L"", L"https://b.example"});
    policy_.setList(KEY_WOW64_64KEY, L"AllowedOrigins", {L"https://stale.example"});
    policy_.setList(KEY_WOW64_64KEY, L"TrustedPublishers", {L"CN=Velmora Inform\u00e1tica, Lda."});
    policy_.setFlag(KEY_WOW64_64KEY, L"RequireHashes", 1);
    policy_.setFlag(KEY_WOW64_32KEY, L"RequireHashes", 0);
    policy_.setFlag(KEY_WOW64_32KEY, L"RequireSignedPackages", 0);
    TrustSettings read = store.read();
    EXPECT_EQ(read.allowedOrigins, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    EXPECT_EQ(read.trustedPublishers,
              (std::vector<std::string>{narrow(std::wstring(L"CN=Velmora Inform\u00e1tica, Lda."))}));
    EXPECT_TRUE(read.requireHashes);
    EXPECT_FALSE(read.requireSignedPackages);

    // A mistyped value never weakens the machine; a non-ASCII origin is no look-alike.
    const wchar_t text[] = L"1";
    policy_.set(KEY_WOW64_64KEY, L"RequireSignedPackages", REG_SZ, text, sizeof text);
    const DWORD number = 1;
    policy_.set(KEY_WOW64_32KEY, L"TrustedPublishers", REG_DWORD, &number, sizeof number);
    policy_.setList(KEY_WOW64_32KEY, L"AllowedOrigins", {L"https://upd\u00e4tes.example"});
    read = store.read();
    EXPECT_TRUE(read.requireSignedPackages);
    EXPECT_EQ(read.trustedPublishers, std::vector<std::string>{}) << "no publisher accepted";
    EXPECT_EQ(read.allowedOrigins, (std::vector<std::string>{"https://upd%C3%A4tes.example"}));

    // The user's hive is never read.
    HKEY user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kPolicyKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             &user, nullptr));
    const wchar_t userList[] = L"https://user.example\0";
    RegSetValueExW(user, L"AllowedOrigins", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(userList), sizeof userList);
    RegCloseKey(user);
    MachinePolicy::clear();
    EXPECT_FALSE(store.read().allowedOrigins);
    RegDeleteKeyW(HKEY_CURRENT_USER, kPolicyKeyPath);
}

}  // namespace
}  // namespace zu::win
