// SHA-256 of the side's crypto adapter: known digests, whole or streamed in pieces.
#include <gtest/gtest.h>

#include <string>

#include "support/SidePorts.h"

namespace zu::test {
namespace {

// The bytes are fed in slices of `piece`, and the last slice may be shorter: 10 bytes with piece 4
// are fed as 4, 4 and 2. For empty input the loop never runs, and finishHex is called with no
// update.
std::string digestOf(const std::string& bytes, std::size_t piece) {
    auto sha = makeSideDigests()->sha256();
    for (std::size_t at = 0; at < bytes.size(); at += piece) sha->update(bytes.data() + at, std::min(piece, bytes.size() - at));
    return sha->finishHex();
}

TEST(DigestContract, Sha256MatchesKnownDigestsHoweverTheBytesArrive) {
    EXPECT_EQ(digestOf("", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestOf("abc", 1), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string million(1000000, 'a');
    const std::string expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    EXPECT_EQ(digestOf(million, million.size()), expected);
    // 4095 is not a multiple of SHA-256's 64-byte block. The million bytes arrive as 244 full
    // slices plus an 820-byte tail, so the slices straddle block boundaries.
    EXPECT_EQ(digestOf(million, 4095), expected);
}

TEST(DigestContract, TheDigestSoFarLeavesTheHashGoingOn) {
    auto sha = makeSideDigests()->sha256();
    // Before any update, hexSoFar gives the digest of empty input.
    EXPECT_EQ(sha->hexSoFar(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    sha->update("ab", 2);
    sha->update("c", 1);
    EXPECT_EQ(sha->hexSoFar(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Asking twice must give the same value, so hexSoFar does not consume or disturb the running
    // state.
    EXPECT_EQ(sha->hexSoFar(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    sha->update("abc", 3);
    // The later update continues from "abc", so the final digest equals that of "abcabc".
    EXPECT_EQ(sha->finishHex(), digestOf("abcabc", 6));
}

}  // namespace
}  // namespace zu::test
