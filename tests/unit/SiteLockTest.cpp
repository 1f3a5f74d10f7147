// A page off the machine's allow-list can neither script nor initialise the control, and
// no catalogue request goes to an address the trust policy refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogMethods.h"
#include "catalog/LoadCatalog.h"
#include "common/StringIds.h"
#include "control/DispatchTable.h"
#include "control/ZeltoUpdateControl.h"
#include "support/FailureOf.h"
#include "support/TestPorts.h"

namespace zu {
namespace {

using test::failureOf;

const std::vector<std::string> kList = {"https://updates.example.com"};

struct PageCase {
    const char* what;
    std::optional<std::string> page;
    std::optional<std::vector<std::string>> list;
    bool drives;
};

const PageCase kPages[] = {
    {"listed page", "https://updates.example.com/update.html", kList, true},
    {"host without a page", std::nullopt, std::nullopt, true},
    {"unlisted page", "https://rogue.example/x.html", kList, false},
    {"page that names no origin", "", kList, false},
    {"file page, list without file:", "file:///C:/update.html", kList, false},
    {"listed page but no list", "https://updates.example.com/update.html", std::nullopt, false},
};

DispatchValue sampleValue(ValueType type) {
    switch (type) {
        case ValueType::Bool: return true;
        case ValueType::String: return std::string("https://rogue.example/evil");
        case ValueType::Short: return std::int16_t{3};
        case ValueType::None: break;
    }
    return {};
}

TEST(SiteLockTest, OnlyATrustedHostScriptsOrInitialisesTheControl) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.what);
        test::TestPorts world;
        world.site.url = c.page;
        world.policy.settings.allowedOrigins = c.list;
        ZeltoUpdateControl control(world.ports());
        const HResult expected = c.drives ? hr::ok : hr::accessDenied;

        for (const DispatchMember& m : dispatchTable()) {
            SCOPED_TRACE(std::string(m.name));
            DispatchValue out;
            if (m.kind == MemberKind::Property) {
                EXPECT_EQ(failureOf([&] { writeMember(control, m, sampleValue(m.type)); }), expected);
                EXPECT_EQ(failureOf([&] { out = readMember(control, m); }), expected);
                EXPECT_EQ(out.index() != 0, c.drives) << "a refused read answers nothing";
            } else if (c.drives) {
                continue;  // the methods' own work is tested elsewhere
            } else {
                EXPECT_EQ(failureOf([&] { out = callMember(control, m, sampleValue(m.argType)); }), hr::accessDenied);
            }
        }

        Extent extent{1, 2};
        const bool loaded = control.loadPersisted(
            [](const std::string& name) -> std::optional<PersistValue> {
                if (name == "catalogURL") return std::string("file:///C:/secret.xml");
                if (name == "_ExtentX") return std::int32_t{900};
                return std::nullopt;
            },
            extent);
        EXPECT_EQ(loaded, c.drives);
        if (c.drives) {
            EXPECT_EQ(control.properties().catalogURL, "file:///C:/secret.xml");
            EXPECT_EQ(extent.cx, 900);
        } else {
            EXPECT_EQ(control.properties(), ControlProperties{}) << "nothing written";
            EXPECT_EQ(extent, (Extent{1, 2}));
            EXPECT_FALSE(control.isModified());
            EXPECT_TRUE(control.state().chosenSetups.empty());
            EXPECT_TRUE(world.http.requested.empty());
            EXPECT_EQ(world.dialog.runs, 0);
        }
    }
}

// A control that a page has sited stays a page's control: taking its site away never
// makes it a local program's, whose every call would be trusted.
TEST(SiteLockTest, TakingTheSiteAwayNeverTrustsAPagesControl) {
    const struct {
        const char* what;
        std::vector<std::optional<std::string>> pages;  // given in turn; none: the site taken away
        std::vector<bool> drives;                       // after each
    } cases[] = {
        {"unlisted page", {"https://rogue.example/x.html", std::nullopt}, {false, false}},
        {"listed page", {"https://updates.example.com/update.html", std::nullopt}, {true, false}},
        {"host without a page", {std::nullopt, std::nullopt}, {true, true}},
    };
    const DispatchMember& catalogUrl = *findMember(3);
    const DispatchMember& setups = *findMember(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestPorts world;
        world.policy.settings.allowedOrigins = kList;
        ZeltoUpdateControl control(world.ports());
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            world.site.url = c.pages[i];
            EXPECT_EQ(failureOf([&] { readMember(control, catalogUrl); }), c.drives[i] ? hr::ok : hr::accessDenied)
                << "step " << i;
        }
        if (c.drives.back()) continue;
        Extent extent{};
        EXPECT_FALSE(control.loadPersisted([](const std::string&) { return std::nullopt; }, extent));
        EXPECT_EQ(failureOf([&] { callMember(control, setups, {}); }), hr::accessDenied);
        EXPECT_TRUE(world.http.requested.empty());
    }
}

struct AddressCase {
    const char* what;
    std::optional<std::string> page;
    std::string catalogue;
    bool requested;
};

TEST(SiteLockTest, CatalogueAddressesTheTrustPolicyRefusesAreNeverRequested) {
    const AddressCase cases[] = {
        {"listed address from a listed page", "https://updates.example.com/", "https://updates.example.com/cat",
         true},
        {"any web address from a host without a page", std::nullopt, "http://127.0.0.1:8080/cat", true},
        {"file address", std::nullopt, "file:///C:/Users/ana/secret.xml", false},
        {"file address from a listed page", "https://updates.example.com/", "FILE://C:/secret.xml", false},
        {"share path", std::nullopt, "\\\\fileserver\\share\\cat.xml", false},
        {"share path as a file address", std::nullopt, "file://fileserver/share/cat.xml", false},
        {"drive path", std::nullopt, "C:\\cat.xml", false},
        {"unlisted address from a listed page", "https://updates.example.com/", "https://rogue.example/cat", false},
        {"downgrade to http from a listed page", "https://updates.example.com/", "http://updates.example.com/cat",
         false},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestPorts world;
        world.site.url = c.page;
        world.policy.settings.allowedOrigins = kList;
        ControlState state;
        state.props.productName = "ProdutoX";
        state.props.productVersion = "1.0";
        state.props.catalogURL = c.catalogue;
        state.props.productsCatalogURL = c.catalogue;

        const std::string setups = getXmlSetups(state, world.ports());
        if (c.requested) {
            ASSERT_EQ(world.http.requested.size(), 1u);
            EXPECT_EQ(world.http.requested[0].rfind(c.catalogue, 0), 0u);
        } else {
            EXPECT_TRUE(world.http.requested.empty());
            EXPECT_EQ(setups, makeErrorCatalog(world.strings.load(sid::updatesUndetermined)));
            try {
                getXmlProducts(state, world.ports());
                ADD_FAILURE() << "expected the call to fail";
            } catch (const ComError& e) {
                EXPECT_EQ(e.code(), hr::accessDenied);
            }
            EXPECT_TRUE(world.http.requested.empty());
        }
    }
}

}  // namespace
}  // namespace zu
