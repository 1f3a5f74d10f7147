// The store of the serials an account has accepted, on the side's own adapter (a file of
// the user's configuration folder natively, the user's registry hive under Wine).
#include <gtest/gtest.h>

#include <string>

#include "support/SidePorts.h"

namespace zu::test {
namespace {

TEST(SeenSerialsContract, EachScopeKeepsItsOwnHighestSerialAndHash) {
    TempFolder folder;
    const auto store = makeSideSeenSerials(folder);
    const std::string hashA(64, 'a'), hashB(64, 'b');
    EXPECT_FALSE(store->highest("product:dic"));
    store->keep("product:dic", {41, hashA});
    store->keep("products", {7, hashB});
    EXPECT_EQ(store->highest("product:dic"), (SeenCatalogue{41, hashA}));
    EXPECT_EQ(store->highest("products"), (SeenCatalogue{7, hashB}));
    store->keep("product:dic", {999999999999999999ULL, hashB});
    EXPECT_EQ(store->highest("product:dic"), (SeenCatalogue{999999999999999999ULL, hashB}));
    EXPECT_EQ(store->highest("products"), (SeenCatalogue{7, hashB})) << "another scope is left alone";
    EXPECT_FALSE(store->highest("product:atlas"));
    // A name the core's text holds beyond ASCII is a scope of its own.
    store->keep("product:dicion\xC3\xA1rio", {3, hashA});
    EXPECT_EQ(store->highest("product:dicion\xC3\xA1rio"), (SeenCatalogue{3, hashA}));
}

}  // namespace
}  // namespace zu::test
