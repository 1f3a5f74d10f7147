// What the catalogue methods answer for signed catalogues: without CatalogKeys exactly what
// they answer for the unsigned copy; with them, a refused catalogue is one not obtained.
#include <gtest/gtest.h>

#include "catalog/CatalogMethods.h"
#include "common/Installer.h"
#include "common/StringIds.h"
#include "common/Text.h"
#include "state/ControlState.h"
#include "support/SignedCatalogues.h"
#include "support/TestPorts.h"

namespace zu {
namespace {

namespace sc = test::signed_catalogues;
// The setups catalogue is fetched from catalogURL with the product name and version from props as
// query arguments, so bodies are served at that exact text.
const std::string kSetupsUrl = "http://srv/setups?productName=Dic&productVersion=3.0";
const std::string kProductsUrl = "http://srv/products";

// Each test serves catalogue bodies through the fake HTTP port before asking, then reads the
// control's answer and the refusal it records in state.
struct SignedCatalogueAnswersTest : ::testing::Test {
    test::TestPorts world;
    ControlState state;

    SignedCatalogueAnswersTest() {
        state.props.productName = "Dic";
        state.props.productVersion = "3.0";
        state.props.catalogURL = "http://srv/setups";
        state.props.productsCatalogURL = kProductsUrl;
        world.installer.productStates["{11111111-2222-3333-4444-555555555555}"] = msi::stateInstalled;
    }
    std::string setups(const std::string& body) {
        world.http.bodies[kSetupsUrl] = body;
        return getXmlSetups(state, world.ports());
    }
    std::string products(const std::string& body) {
        world.http.bodies[kProductsUrl] = body;
        return getXmlProducts(state, world.ports());
    }
    // The text shown for a catalogue not obtained, with the product name put in place of its
    // <produto> marker.
    std::string catalogUnavailable() {
        std::string text = world.strings.load(sid::catalogUnavailable);
        replaceAll(text, "<produto>", "Dic");
        return text;
    }
};

TEST_F(SignedCatalogueAnswersTest, WithoutKeysSignedAndUnsignedCopiesAnswerTheSameBytes) {
    const std::string plainSetups = setups(sc::kSetups);
    EXPECT_NE(plainSetups.find("upd1.msp"), std::string::npos) << plainSetups;
    // Copies signed by A and by A and B answer the very bytes of the unsigned one.
    for (const std::string& copy : {sc::kSetupsByA, sc::kSetupsByAB}) EXPECT_EQ(setups(copy), plainSetups);
    const std::string plainProducts = products(sc::kProducts);
    EXPECT_NE(plainProducts.find("productCode"), std::string::npos) << plainProducts;
    EXPECT_EQ(products(sc::kProductsByA), plainProducts);
    // Signature data that cannot be read are not the control's business without keys.
    EXPECT_NE(setups(sc::kSetups + "<?zelto-signature x?>"), "");
    // Without keys no catalogue serial is kept.
    EXPECT_TRUE(world.seenSerials.kept.empty());
}

TEST_F(SignedCatalogueAnswersTest, WithKeysGenuineCataloguesAnswerAsUnsignedOnesDoWithout) {
    const std::string plainSetups = setups(sc::kSetups);
    const std::string plainProducts = products(sc::kProducts);
    // Keys are set only after the unsigned answers are taken, so those serve as the answers
    // without keys.
    world.policy.settings.catalogKeys = std::vector<std::string>{sc::kKeyA};
    EXPECT_EQ(setups(sc::kSetupsByA), plainSetups);
    EXPECT_EQ(products(sc::kProductsByA), plainProducts);
    EXPECT_EQ(state.catalogRefusal, "");
    // One serial is kept for each accepted catalogue.
    EXPECT_EQ(world.seenSerials.kept.size(), 2u);
}

TEST_F(SignedCatalogueAnswersTest, WithKeysARefusedCatalogueIsOneNotObtained) {
    world.policy.settings.catalogKeys = std::vector<std::string>{sc::kKeyA};
    std::string tampered = sc::kSetupsByA;
    // Flipping one attribute of the signed text, ten characters long, is expected to fail its
    // signature.
    tampered.replace(tampered.find("enable=\"0\""), 10, "enable=\"1\"");
    const std::string answer = setups(tampered);
    EXPECT_NE(answer.find(catalogUnavailable()), std::string::npos) << answer;
    EXPECT_EQ(answer.find("upd"), std::string::npos) << answer;
    EXPECT_TRUE(state.setups.empty()) << "nothing of the refused catalogue is kept to install from";
    EXPECT_EQ(state.catalogRefusal.rfind("signature: ", 0), 0u) << state.catalogRefusal;

    // An unsigned products catalogue is refused once keys are set, and the products answer is then
    // empty rather than a message.
    EXPECT_EQ(products(sc::kProducts), "");
    EXPECT_EQ(state.catalogRefusal.rfind("unsigned: ", 0), 0u) << state.catalogRefusal;
    // A products catalogue is not a product's setups catalogue, nor the reverse.
    EXPECT_EQ(products(sc::kSetupsByA), "");
    EXPECT_EQ(state.catalogRefusal.rfind("scope: ", 0), 0u) << state.catalogRefusal;
    // The setups answer for the wrong kind of catalogue is the unavailable message, as for any
    // refusal.
    EXPECT_NE(setups(sc::kProductsByA).find(catalogUnavailable()), std::string::npos);
}

}  // namespace
}  // namespace zu
