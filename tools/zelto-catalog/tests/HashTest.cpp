// hash: every setup gets the digest, length and Kb size of its package, and not one
// other byte of the catalogue changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PackageHash.h"

namespace zu::tool {
namespace {

namespace fs = std::filesystem;

struct HashTest : ::testing::Test {
    fs::path packages = fs::temp_directory_path() / ("zelto-hash-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::create_directories(packages);
        std::ofstream(packages / "a.msi", std::ios::binary) << "abc";
        std::ofstream(packages / "b.msp", std::ios::binary) << std::string(2048, 'x');
    }
    void TearDown() override { fs::remove_all(packages); }
};

TEST_F(HashTest, FillsEverySetupAndKeepsEveryOtherByte) {
    // Existing values replaced where they stand (single quotes, entities, line breaks
    // inside the tag); missing ones appended after the last attribute.
    const std::string before =
        "<?xml version=\"1.0\"?>\r\n<!-- packages of 3.0 -->\r\n<catalog>\r\n<setups>\r\n"
        "  <setup id=\"1\" name='a.msi' args=\"A=&quot;1&quot; &amp; B\" size='999Kb'\r\n"
        "         sha256=\"old\"   />\r\n"
        "  <setup id=\"2\" name=\"b.msp\"></setup>\r\n"
        "</setups>\r\n<dirs/></catalog>";
    const std::string after =
        "<?xml version=\"1.0\"?>\r\n<!-- packages of 3.0 -->\r\n<catalog>\r\n<setups>\r\n"
        "  <setup id=\"1\" name='a.msi' args=\"A=&quot;1&quot; &amp; B\" size='0Kb'\r\n"
        "         sha256=\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\" bytes=\"3\"   />\r\n"
        "  <setup id=\"2\" name=\"b.msp\" size=\"2Kb\" "
        "sha256=\"1d1801f753ccd9fa57966c46f360585caf83337a394a5f238d4e4e7d6005788d\" bytes=\"2048\"></setup>\r\n"
        "</setups>\r\n<dirs/></catalog>";
    const HashResult result = fillPackageDigests(before, packages.string());
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(result.text, after);
    // A second run finds nothing to change.
    EXPECT_EQ(fillPackageDigests(after, packages.string()).text, after);
}

TEST_F(HashTest, AMissingPackageOrAnUnsafeNameChangesNothing) {
    const std::string text =
        "<catalog><setups>\n<setup id=\"1\" name=\"a.msi\"/>\n<setup id=\"2\" name=\"gone.msi\"/>\n"
        "<setup id=\"3\" name=\"..\\b.msp\"/>\n</setups></catalog>";
    const HashResult result = fillPackageDigests(text, packages.string());
    EXPECT_EQ(result.text, text);
    ASSERT_EQ(result.problems.size(), 2u);
    EXPECT_EQ(result.problems[0].line, 3);
    EXPECT_EQ(result.problems[1].line, 4);
}

}  // namespace
}  // namespace zu::tool
