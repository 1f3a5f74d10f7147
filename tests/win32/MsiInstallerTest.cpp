// The msi.dll adapter against a real per-user package installed into the Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>

#include "catalog/CatalogMethods.h"
#include "catalog/InstalledProductName.h"
#include "state/ControlState.h"
#include "inspect/CompareFolder.h"
#include "common/PathTokens.h"
#include "inspect/RegistryLocation.h"
#include "inspect/RegistryProbes.h"
#include "platform/win32/MsiInstaller.h"
#include "platform/win32/Win32Registry.h"
#include "platform/memory/MemoryInstaller.h"
#include "support/TestPorts.h"

namespace zu {
namespace {

// These GUIDs must match the probe package: APackageNamesItsProductCode reads kProduct back from
// the package file.
constexpr const char* kProduct = "{6F1C3E2A-5B7D-4C8E-9A10-2B3C4D5E6F70}";
constexpr const char* kFileComponent = "{6F1C3E2A-5B7D-4C8E-9A10-2B3C4D5E6F72}";
constexpr const char* kRegistryComponent = "{6F1C3E2A-5B7D-4C8E-9A10-2B3C4D5E6F73}";
constexpr const char* kProductName = "Dicion\xE1rio Zu Probe";  // as recorded, in code page 1252

class MsiInstallerTest : public ::testing::Test {
protected:
    // Installs the package once for the whole suite. installResult_ keeps msi's answer, and every
    // test's SetUp checks it.
    static void SetUpTestSuite() {
#ifdef ZU_PROBE_MSI
        // The package is built on the host; the Wine prefix sees the host's root as Z:.
        std::string package = std::string("Z:") + ZU_PROBE_MSI;
        // Turns the host path into a Windows path, e.g. "/tmp/p.msi" becomes "Z:\tmp\p.msi".
        for (char& c : package)
            if (c == '/') c = '\\';
        MsiInstaller installer;
        installer.setInternalUI(msi::uiNone);
        installResult_ = installer.installProduct(package, "");
#endif
    }
    static void TearDownTestSuite() {
        // Uninstalls with the UI off whether or not the install succeeded; the result is ignored.
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        MsiConfigureProductA(kProduct, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    }
    void SetUp() override {
#ifndef ZU_PROBE_MSI
        GTEST_SKIP() << "no probe package (wixl was not found)";
#endif
        // Reached only when a package exists; a failed install fails each test here instead of
        // letting them query a missing product.
        ASSERT_EQ(installResult_, 0u);
    }

    MsiInstaller installer;
    // Starts non-zero, so a suite with no install never passes SetUp's check.
    static inline std::uint32_t installResult_ = 1;
};

// A package's own product code is read from the file, without installing anything; a file
// that is no package has none.
TEST_F(MsiInstallerTest, APackageNamesItsProductCode) {
#ifdef ZU_PROBE_MSI
    std::string package = std::string("Z:") + ZU_PROBE_MSI;
    for (char& c : package)
        if (c == '/') c = '\\';
    EXPECT_EQ(installer.packageProductCode(package), std::optional<std::string>(kProduct));
#endif
    // Neither an existing non-package file nor a missing path yields a product code.
    EXPECT_EQ(installer.packageProductCode("C:\\windows\\win.ini"), std::nullopt);
    EXPECT_EQ(installer.packageProductCode("C:\\no such folder\\a.msi"), std::nullopt);
}

TEST_F(MsiInstallerTest, InstalledProductIsReportedWithItsName) {
    EXPECT_EQ(installer.queryProductState(kProduct), msi::stateInstalled);
    EXPECT_NE(installer.queryProductState("{00000000-0000-0000-0000-000000000001}"), msi::stateInstalled);

    std::string name;
    EXPECT_TRUE(readInstalledProductName(installer, kProduct, name));
    EXPECT_EQ(name, kProductName);
    EXPECT_FALSE(readInstalledProductName(installer, "{00000000-0000-0000-0000-000000000001}", name));
    EXPECT_EQ(installer.productVersion(kProduct), std::optional<std::string>("1.0.0"));
    EXPECT_EQ(installer.productVersion("{00000000-0000-0000-0000-000000000001}"), std::nullopt);

    InstallerHandle handle = 0;
    ASSERT_EQ(installer.openProduct(kProduct, handle), 0u);
    std::string buffer;
    std::uint32_t length = 0;
    // With an empty buffer and length 0 the call reports more data and sets length to the name's
    // 19 bytes in code page 1252, terminator excluded.
    EXPECT_EQ(installer.getProductProperty(handle, "ProductName", buffer, length), msi::errorMoreData);
    EXPECT_EQ(length, std::string(kProductName).size());
    // Four bytes are still too small, so the answer is again more data.
    length = 4;
    EXPECT_EQ(installer.getProductProperty(handle, "ProductName", buffer, length), msi::errorMoreData);
    installer.closeHandle(handle);
}

TEST_F(MsiInstallerTest, ComponentPathsOfFileAndRegistryComponents) {
    const std::string file = findComponentPath(installer, kProduct, kFileComponent);
    // 17 is the length of "\ZuProbe\Main.txt": 1 + 7 + 1 + 8.
    ASSERT_GE(file.size(), 17u);
    EXPECT_EQ(file.substr(file.size() - 17), "\\ZuProbe\\Main.txt");
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);

    // A registry key path is never taken for a file: Windows answers it in the "0n:\"
    // form, which is refused; Wine reports such a component as absent.
    std::string raw;
    std::uint32_t length = 1024;
    const int state = installer.getComponentPath(kProduct, kRegistryComponent, raw, length);
    // The "01:\" form is checked only when msi.dll reports the registry component as local;
    // otherwise only the refusal below is tested.
    if (state == msi::stateLocal) {
        EXPECT_EQ(raw.substr(0, 4), "01:\\") << raw;
    }
    EXPECT_EQ(findComponentPath(installer, kProduct, kRegistryComponent), "");
    EXPECT_EQ(findComponentPath(installer, "{00000000-0000-0000-0000-000000000001}", kFileComponent), "");
}

TEST_F(MsiInstallerTest, TheInstalledFolderIsFoundThroughTheRegistry) {
    Win32Registry registry;
    PathTokens tokens;
    const auto locale = test::makeSideLocale();
    const std::string folder =
        readRegistryLocation(registry, tokens, *locale, "$HKEY_CURRENT_USER\\Software\\Velmora\\ZuProbe\\Folder");
    const std::string file = findComponentPath(installer, kProduct, kFileComponent);
    EXPECT_EQ(folder + "\\Main.txt", file);  // the trailing "\" of [INSTALLDIR] is removed
}

// Both catalogue methods with the real installer and registry behind them.
TEST_F(MsiInstallerTest, CataloguesAreEvaluatedAgainstTheInstalledPackage) {
    // Building the test ports can throw, for example when this side has no XML adapter; the test
    // is then skipped rather than failed.
    std::unique_ptr<test::TestPorts> world;
    try {
        world = std::make_unique<test::TestPorts>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    Win32Registry registry;
    // Only the registry and the installer are the real Win32 ones; every other port is the test
    // world's.
    Ports ports{*world->xml,  world->http,   registry,          *world->files,     *world->clock,
                installer,    world->shell,  world->strings,    *world->locale,    world->update,
                world->site,  world->policy, *world->digests,   world->signatures};
    ControlState state;

    state.props.productsCatalogURL = "http://srv/products";
    // Served as a server would serve text in code page 1252: with its encoding declared.
    world->http.bodies["http://srv/products"] =
        std::string("<?xml version=\"1.0\" encoding=\"windows-1252\"?><catalog><products>") +
        "<product id=\"1\"><productCode>" + kProduct + "</productCode><productNameMSI>" + kProductName +
        "</productNameMSI></product>"
        "<product id=\"2\"><productCode>" + kProduct + "</productCode><productNameMSI>Dicionario Zu Probe"
        "</productNameMSI></product>"
        "<product id=\"3\"><productCode>{00000000-0000-0000-0000-000000000001}</productCode></product>"
        "</products></catalog>";
    XmlDocument products = world->xml->createDocument();
    ASSERT_TRUE(products.loadXML(getXmlProducts(state, ports)));
    const XmlNodeList kept = products.selectNodes("catalog/products/product");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].getAttribute("id"), "1");

    // The installed file is older than this release, found through its component; the
    // folder through the registry value the package wrote.
    state.props.productName = "ZuProbe";
    state.props.productVersion = "1.0";
    state.props.catalogURL = "http://srv/setups";
    // The URL is catalogURL with productName and productVersion appended as a query, so the body
    // must be registered under exactly that string.
    world->http.bodies["http://srv/setups?productName=ZuProbe&productVersion=1.0"] =
        std::string("<catalog productCode=\"") + kProduct + "\"><setups><setup id=\"1\" enable=\"0\"/>"
        "<setup id=\"2\" enable=\"0\"/></setups><dirs><dir required=\"1\" "
        "registry=\"$HKEY_CURRENT_USER\\Software\\Velmora\\ZuProbe\\Folder\">"
        "<f name=\"Elsewhere.txt\" componentGUID=\"" + kFileComponent + "\" lastmodified=\"01-01-2999 00:00:00\" "
        "setup=\"1\"/><f name=\"Main.txt\" lastmodified=\"01-01-1999 00:00:00\" required=\"1\" setup=\"2\"/>"
        "</dir></dirs><errors><error id=\"2\"/></errors></catalog>";
    XmlDocument setups = world->xml->createDocument();
    ASSERT_TRUE(setups.loadXML(getXmlSetups(state, ports)));
    const XmlNodeList offered = setups.selectNodes("catalog/setups/setup");
    ASSERT_EQ(offered.size(), 1u) << setups.xml();
    EXPECT_EQ(offered[0].getAttribute("id"), "1");
    EXPECT_EQ(state.productCode, kProduct);
}

// The installer queries the core makes, asked of msi.dll with the probe installed and of
// the in-memory installer holding the same product: every answer alike.
TEST_F(MsiInstallerTest, TheMemoryInstallerAnswersTheQueriesAsMsiDoes) {
    const std::string file = findComponentPath(installer, kProduct, kFileComponent);
    MemoryInstaller memory;
    memory.productStates[kProduct] = msi::stateInstalled;
    memory.productNames[kProduct] = kProductName;
    // The in-memory installer looks up component paths by product and component joined with "|".
    memory.componentPaths[std::string(kProduct) + "|" + kFileComponent] = {msi::stateLocal, file};

    constexpr const char* kUnknown = "{00000000-0000-0000-0000-000000000001}";
    // Folds every answer into one string, so a single EXPECT_EQ shows the first difference between
    // the two installers.
    auto answers = [&](Installer& i) {
        std::string out = std::to_string(i.queryProductState(kProduct)) + " " +
                          std::to_string(i.queryProductState(kUnknown));
        InstallerHandle handle = 0;
        out += " open " + std::to_string(i.openProduct(kUnknown, handle));
        if (i.openProduct(kProduct, handle) != 0) return out + " not opened";
        // Measured against the 19-byte name: 0 and 4 are too small, 19 has no room for the
        // terminator, 20 just fits, and 256 is ample.
        for (std::uint32_t capacity : {0u, 4u, 19u, 20u, 256u}) {
            std::string buffer;
            std::uint32_t length = capacity;
            const std::uint32_t result = i.getProductProperty(handle, "ProductName", buffer, length);
            // The buffer is appended only on success, so contents left behind by a failed call are
            // never compared.
            out += " name(" + std::to_string(capacity) + ")=" + std::to_string(result) + "/" + std::to_string(length) +
                   (result == 0 ? "/" + buffer : "");
        }
        i.closeHandle(handle);
        for (const char* product : {kProduct, kUnknown}) {
            std::string path;
            std::uint32_t length = 1024;
            out += " component " + std::to_string(i.getComponentPath(product, kFileComponent, path, length));
        }
        return out + " found " + findComponentPath(i, kProduct, kFileComponent);
    };
    EXPECT_EQ(answers(memory), answers(installer));
}

}  // namespace
}  // namespace zu
