// Signed catalogues judged with the side's own crypto (libcrypto natively, CNG under
// Wine), on the same known answers: catalogues signed with openssl by keys A and B.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Base64.h"
#include "common/EcdsaVerifier.h"
#include "platform/memory/FixedWallClock.h"
#include "platform/memory/MemorySeenSerials.h"
#include "support/SidePorts.h"
#include "support/SignedCatalogues.h"
#include "trust/CatalogAuthority.h"

namespace zu::test {
namespace {

namespace sc = signed_catalogues;

// Judge bundles the side's real ECDSA, digest and locale adapters with an in-memory serial store
// and a fixed clock. `seen` and `clock` persist across judge calls on one Judge, so later verdicts
// see what earlier ones kept.
struct Judge {
    std::unique_ptr<EcdsaVerifier> ecdsa = makeSideEcdsa();
    std::unique_ptr<DigestFactory> digests = makeSideDigests();
    std::unique_ptr<Locale> locale = makeSideLocale();
    MemorySeenSerials seen;
    FixedWallClock clock;  // 2026-12-01, before the catalogues expire
    TrustSettings settings;

    // The keys and the threshold go straight into settings. By default one valid signature is
    // enough.
    Judge(std::vector<std::string> keys, std::uint32_t needed = 1) {
        settings.catalogKeys = std::move(keys);
        settings.catalogKeysNeeded = needed;
    }
    CatalogVerdict judge(const std::string& file, const std::string& scope = "product:Dic") {
        const CatalogAuthority authority(settings, {*ecdsa, *digests, seen, clock}, *locale);
        // The encoding and the source address are fixed here; only the file and the scope vary
        // between calls.
        return authority.judge(readEnvelope(file), "utf-8", scope, "http://srv/setups");
    }
};

// The verdict is folded into one string, "accepted" or the refusing rule's name, so a table can
// state the expected outcome as text.
std::string refusal(const CatalogVerdict& verdict) { return verdict.accepted ? "accepted" : ruleName(verdict.rule); }

// `file` with its first occurrence of `from` replaced by `to`.
std::string edited(std::string file, const std::string& from, const std::string& to) {
    // `from` must occur in `file`. Otherwise find returns npos and replace throws
    // std::out_of_range.
    file.replace(file.find(from), from.size(), to);
    return file;
}

TEST(CatalogSignatureContract, VerifierAcceptsOnlyTheSignedDigestOfTheListedPoint) {
    const auto ecdsa = makeSideEcdsa();
    const auto digests = makeSideDigests();
    const CatalogueEnvelope envelope = readEnvelope(sc::kSetupsByA);
    ASSERT_TRUE(envelope.fields);
    const auto key = catalogKeyOf(sc::kKeyA, *digests);
    ASSERT_TRUE(key);
    // The id derived from key A's text must equal the id published for it.
    EXPECT_EQ(key->id, sc::kKeyAId);
    auto sha = digests->sha256();
    // This rebuilds the exact bytes that were signed: the envelope's content, its fields and the
    // key id.
    const std::string message = signedMessage(envelope.content, *envelope.fields, key->id);
    sha->update(message.data(), message.size());
    const std::string hex = sha->finishHex();
    std::string digest;
    // The 64 hex characters are turned back into 32 raw bytes, two digits per byte (for example
    // "ba" becomes 0xBA), because verifyP256 takes the raw digest.
    for (std::size_t i = 0; i < 64; i += 2) digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    const std::string& rs = envelope.signatures[0].value;

    EXPECT_TRUE(ecdsa->verifyP256(key->point, digest, rs));
    std::string flipped = rs;
    // A single flipped bit in the signature must make verification fail.
    flipped[40] ^= 1;
    EXPECT_FALSE(ecdsa->verifyP256(key->point, digest, flipped));
    std::string otherDigest = digest;
    otherDigest[0] ^= 1;
    EXPECT_FALSE(ecdsa->verifyP256(key->point, otherDigest, rs));
    // The correct signature and digest must still fail under key B's point.
    EXPECT_FALSE(ecdsa->verifyP256(catalogKeyOf(sc::kKeyB, *digests)->point, digest, rs));
    std::string offCurve = key->point;
    // Altering the last byte of the point must also fail, whatever the signature.
    offCurve[63] ^= 1;
    EXPECT_FALSE(ecdsa->verifyP256(offCurve, digest, rs));
    // A signature one byte short is refused, not read as a shorter value.
    EXPECT_FALSE(ecdsa->verifyP256(key->point, digest, rs.substr(0, 63)));
    EXPECT_FALSE(ecdsa->verifyP256(key->point, digest, std::string(64, '\0')));
}

TEST(CatalogSignatureContract, KeysThatAreNotP256PublicKeysListNothing) {
    const auto digests = makeSideDigests();
    const std::string der = *base64Decode(sc::kKeyA);
    std::string otherCurve = der;
    otherCurve[20] ^= 1;  // the curve's OID
    // Each entry must yield no key: an empty string, text that is not base64, a DER cut to 90
    // bytes, a changed curve identifier, and key A with a trailing newline. The last shows that
    // trailing whitespace is not trimmed.
    for (const std::string& entry : {std::string(), std::string("not base64"), base64Encode(der.substr(0, 90)),
                                     base64Encode(otherCurve), sc::kKeyA + "\n"})
        EXPECT_FALSE(catalogKeyOf(entry, *digests)) << entry;
}

// The table shows that the scope is compared without regard to case. A threshold of two needs two
// distinct listed keys, so key A listed twice still counts once. A newly listed key alone can sign
// during a rotation. Junk entries among the keys are skipped, and a non-numeric serial is refused
// under the signature rule.
TEST(CatalogSignatureContract, EachRuleRefusesWhatBreaksIt) {
    const std::string byA = sc::kSetupsByA;
    const struct {
        const char* what;
        std::vector<std::string> keys;
        std::uint32_t needed;
        std::string file;
        std::string scope;
        const char* expected;
    } cases[] = {
        {"genuine", {sc::kKeyA}, 1, byA, "product:Dic", "accepted"},
        {"scope in another case", {sc::kKeyA}, 1, byA, "PRODUCT:dic", "accepted"},
        {"unsigned", {sc::kKeyA}, 1, sc::kSetups, "product:Dic", "unsigned"},
        {"a setup added", {sc::kKeyA}, 1, edited(byA, "</setups>", "<setup id=\"9\" name=\"x.msi\" enable=\"1\"/></setups>"), "product:Dic", "signature"},
        {"a byte changed", {sc::kKeyA}, 1, edited(byA, "300Kb", "301Kb"), "product:Dic", "signature"},
        {"the serial raised", {sc::kKeyA}, 1, edited(byA, "serial=\"5\"", "serial=\"6\""), "product:Dic", "signature"},
        {"the expiry moved", {sc::kKeyA}, 1, edited(byA, "2027-06-01", "2099-06-01"), "product:Dic", "signature"},
        {"another product asked", {sc::kKeyA}, 1, byA, "product:Atlas", "scope"},
        {"the products asked", {sc::kKeyA}, 1, byA, "products", "scope"},
        {"an unknown key", {sc::kKeyC}, 1, byA, "product:Dic", "key"},
        {"threshold 2, one signature", {sc::kKeyA, sc::kKeyB}, 2, byA, "product:Dic", "key"},
        {"threshold 2, the same key twice", {sc::kKeyA, sc::kKeyA}, 2, byA, "product:Dic", "key"},
        {"threshold 2, two signatures", {sc::kKeyA, sc::kKeyB}, 2, sc::kSetupsByAB, "product:Dic", "accepted"},
        {"rotation: the new key alone", {sc::kKeyA, sc::kKeyB}, 1, sc::kSetupsByB, "product:Dic", "accepted"},
        {"rotation: the old key dropped", {sc::kKeyB}, 1, byA, "product:Dic", "key"},
        {"a listed key among bad entries", {"junk", sc::kKeyA}, 1, byA, "product:Dic", "accepted"},
        {"an empty list", {}, 1, byA, "product:Dic", "key"},
        {"malformed block", {sc::kKeyA}, 1, edited(byA, "serial=\"5\"", "serial=\"x\""), "product:Dic", "signature"},
    };
    for (const auto& c : cases) {
        // A fresh Judge is made for each case, so serials kept by one case cannot turn a later one
        // into a rollback.
        Judge judge(c.keys, c.needed);
        EXPECT_EQ(refusal(judge.judge(c.file, c.scope)), c.expected) << c.what;
    }
}

TEST(CatalogSignatureContract, ExpiryRollbackAndEquivocationFollowTheClockAndTheSerialsSeen) {
    Judge judge({sc::kKeyA});
    // At the exact expiry instant the catalogue is refused; one step earlier it is accepted.
    // Expiry therefore counts from kExpires inclusive.
    judge.clock.now = *parseUtcTime(sc::kExpires);
    EXPECT_EQ(refusal(judge.judge(sc::kSetupsByA)), "expired");
    judge.clock.now -= 1;
    EXPECT_EQ(refusal(judge.judge(sc::kSetupsByA)), "accepted");
    // Kept under the scope in lower case, with the content's hash.
    ASSERT_TRUE(judge.seen.kept.count("product:dic"));
    const SeenCatalogue kept = judge.seen.kept["product:dic"];
    EXPECT_EQ(kept.serial, 5u);
    EXPECT_EQ(kept.sha256.size(), 64u);
    // The same catalogue again, and signed by another key too: the same bytes.
    EXPECT_EQ(refusal(judge.judge(sc::kSetupsByA)), "accepted");
    judge.settings.catalogKeys->push_back(sc::kKeyB);
    EXPECT_EQ(refusal(judge.judge(sc::kSetupsByAB)), "accepted");

    // A kept entry with the same serial and a different hash gives equivocation.
    judge.seen.kept["product:dic"] = {5, std::string(64, '0')};
    EXPECT_EQ(refusal(judge.judge(sc::kSetupsByA)), "equivocation");
    // A kept serial of 6 makes serial 5 a rollback, even with a matching hash.
    judge.seen.kept["product:dic"] = {6, kept.sha256};
    EXPECT_EQ(refusal(judge.judge(sc::kSetupsByA)), "rollback");
    EXPECT_EQ(judge.seen.kept["product:dic"].serial, 6u) << "a refused catalogue changes nothing kept";
    // Another scope has its own serials.
    EXPECT_EQ(refusal(judge.judge(sc::kProductsByA, "products")), "accepted");
}

TEST(CatalogSignatureContract, AStoreThatCannotBeWrittenLeavesTheGenuineCatalogueAccepted) {
    Judge judge({sc::kKeyA});
    // With the store refusing writes, the verdict is still acceptance, and the failure to record
    // is reported only in `detail`.
    judge.seen.writable = false;
    const CatalogVerdict verdict = judge.judge(sc::kSetupsByA);
    EXPECT_TRUE(verdict.accepted);
    EXPECT_NE(verdict.detail.find("not kept"), std::string::npos) << verdict.detail;
}

}  // namespace
}  // namespace zu::test
