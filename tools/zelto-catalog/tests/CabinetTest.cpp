// The cabinet reader gives back, byte for byte, what gcab packed (stored or compressed)
// and what makecab-style MSZIP with reserved areas holds, and refuses what is not a whole
// cabinet.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Cabinet.h"
#include "MsZipCabinet.h"
#include "TempSite.h"

namespace zu::tool {
namespace {

using testing::TempSite;

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CabinetTest, EveryFileComesBackAsPacked) {
    TempSite site("cabinet");
    // The large file spans several MSZIP blocks; the small one starts inside its last block.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Module.ocx", testing::repeatedNoise(150000)}, {"Module.inf", "[version]\r\nsignature=\"$CHICAGO$\"\r\n"}};
    for (const bool compressed : {true, false}) {
        site.cabinet("packed.cab", files, compressed);
        const Cabinet cabinet(bytesOf(site.root() / "packed.cab"));
        ASSERT_EQ(cabinet.entries().size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(cabinet.entries()[i].name, files[i].first);
            EXPECT_TRUE(cabinet.read(cabinet.entries()[i]) == files[i].second)
                << files[i].first << (compressed ? " (MSZIP)" : " (stored)");
        }
    }
}

TEST(CabinetTest, BlocksThatReadTheBlockBeforeThemAndReservedAreasAreRead) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Module.ocx", testing::repeatedNoise(100000)}, {"Module.inf", "[Module.ocx]\r\nFileVersion=1,0,0,15\r\n"}};
    const Cabinet cabinet(testing::msZipCabinet(files));
    ASSERT_EQ(cabinet.entries().size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(cabinet.read(cabinet.entries()[i]) == files[i].second) << files[i].first;
}

TEST(CabinetTest, WhatIsNoWholeCabinetIsRefused) {
    TempSite site("cabinet-cut");
    site.cabinet("packed.cab", {{"Module.ocx", testing::repeatedNoise(70000)}});
    const std::string whole = bytesOf(site.root() / "packed.cab");
    EXPECT_THROW(Cabinet("PK\x03\x04 not a cabinet"), std::runtime_error);
    EXPECT_THROW(Cabinet(whole.substr(0, 30)), std::runtime_error);
    const Cabinet cut(whole.substr(0, whole.size() / 2));
    EXPECT_THROW(cut.read(cut.entries().at(0)), std::runtime_error);
    std::string damaged = whole;
    damaged[damaged.size() - 100] ^= 0x55;  // inside the last compressed block
    const Cabinet altered(damaged);
    EXPECT_ANY_THROW({
        if (altered.read(altered.entries().at(0)) != testing::repeatedNoise(70000)) throw std::runtime_error("differs");
    });
}

// A cabinet's expansion is bounded: by what its folder's blocks can hold (an entry that
// declares gigabytes over a few blocks is refused before anything is expanded) and by the
// cap a read is given.
TEST(CabinetTest, ExpansionIsBoundedByTheDeclaredSizesAndACap) {
    TempSite site("cabinet-bomb");
    const std::string noise = testing::repeatedNoise(70000);
    site.cabinet("packed.cab", {{"Module.ocx", noise}});
    const std::string whole = bytesOf(site.root() / "packed.cab");
    const auto fileTable = static_cast<std::size_t>(static_cast<unsigned char>(whole[16])) |
                           static_cast<std::size_t>(static_cast<unsigned char>(whole[17])) << 8;
    std::string inflated = whole;
    inflated.replace(fileTable, 4, std::string("\x00\x00\x00\xF0", 4));  // 4 GB less a little
    const Cabinet bomb(inflated);
    EXPECT_THROW(bomb.read(bomb.entries().at(0)), std::runtime_error);

    const Cabinet cabinet(whole);
    EXPECT_THROW(cabinet.read(cabinet.entries().at(0), 65536), std::runtime_error);
    EXPECT_TRUE(cabinet.read(cabinet.entries().at(0), 70000) == noise);
}

}  // namespace
}  // namespace zu::tool
