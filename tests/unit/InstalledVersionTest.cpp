// The installed version: the highest leading dotted number among the version subkeys.
#include <gtest/gtest.h>

#include "platform/memory/MemoryRegistry.h"
#include "inspect/InstalledVersion.h"

namespace zu {
namespace {

constexpr auto HKLM = RegistryRoot::LocalMachine;
const std::string kProductKey = "Software\\Velmora\\Dic";

TEST(InstalledVersionTest, ChoosesTheHighestNumberAsEnumerated) {
    struct Case {
        std::vector<std::string> subkeys;
        std::string expected;
    };
    const Case cases[] = {
        {{"5.0", "6.5", "Settings"}, "6.5"},
        {{"6.9", "6.10"}, "6.10"},           // components compare as integers
        {{"6.10", "6.9"}, "6.10"},
        {{"7", "7.0"}, "7"},                 // equal numbers: the first enumerated wins
        {{"7.0", "7"}, "7.0"},
        {{"6.5 SP1", "6.4"}, "6.5 SP1"},     // the name itself, not a reformatted number
        {{"6.5", "6.5 SP1"}, "6.5"},
        {{"0.0"}, "0.0"},
        {{"0", "-3.0", "Settings", "-", ".", "e5", "-.5"}, "0.0"},  // no leading positive number: never chosen
        {{"0", ".5"}, ".5"},                 // numbers as "%f" reads them
        {{".5", "0.6"}, "0.6"},
        {{"9", "1e1"}, "1e1"},
        {{"1e1", "10"}, "1e1"},
        {{"9.9", "1E+1x"}, "1E+1x"},
        {{"2", "25e-1"}, "25e-1"},
        {{"3", "25e-1"}, "3"},
        {{"1e", "0.5"}, "1e"},               // no digit after "e": the number is 1
        {{"1e-1", "0.2"}, "0.2"},
        {{"  +4.5", "4.4"}, "  +4.5"},       // blanks and a sign
        {{"-7", "1"}, "1"},
        {{"1e999999999", "1e128", "9"}, "1e999999999"},  // huge exponents saturate, the first stays
        {{"0x10", "0.1"}, "0.1"},            // no hexadecimal: "0x10" is 0
        {{"inf", "nan", "0.1"}, "0.1"},
        {{"1.2.9", "1.2.10"}, "1.2.10"},     // dotted names compare component by component
        {{"1.2.10", "1.2.9"}, "1.2.10"},
        {{"1.2.10e5", "1.2.11"}, "1.2.11"},  // no exponent in a dotted name
        {{"0.0.1"}, "0.0.1"},
        {{" 2.0", "1.99"}, " 2.0"},          // leading blanks are skipped
        {{"10.0", "9.99999999999999999999"}, "10.0"},  // long components do not overflow
        {{"3.", "3.0.0.1"}, "3.0.0.1"},
        {{}, "0.0"},
    };
    for (const Case& c : cases) {
        MemoryRegistry registry;
        registry.key(HKLM, kProductKey);
        for (const std::string& name : c.subkeys) registry.key(HKLM, kProductKey + "\\" + name);
        EXPECT_EQ(findInstalledVersion(registry, "Dic"), c.expected) << ::testing::PrintToString(c.subkeys);
    }
}

TEST(InstalledVersionTest, UnreadableKeysGiveNoVersion) {
    MemoryRegistry absent;
    EXPECT_EQ(findInstalledVersion(absent, "Dic"), "0.0");
    EXPECT_EQ(absent.opened, std::vector<std::string>{"HKLM\\Software\\Velmora\\Dic"});

    MemoryRegistry noInfo;
    noInfo.key(HKLM, kProductKey + "\\6.5");
    noInfo.key(HKLM, kProductKey).infoFails = true;
    EXPECT_EQ(findInstalledVersion(noInfo, "Dic"), "0.0");

    // A name of 64 characters fits the buffer; one of 65 ends the whole lookup.
    for (auto [length, expected] : {std::pair{64u, true}, std::pair{65u, false}}) {
        MemoryRegistry registry;
        const std::string name = "9." + std::string(length - 2, '1');
        registry.key(HKLM, kProductKey + "\\6.5");
        registry.key(HKLM, kProductKey + "\\" + name);
        EXPECT_EQ(findInstalledVersion(registry, "Dic"), expected ? name : "0.0") << length;
    }
}

}  // namespace
}  // namespace zu
