// Which signers the machine's TrustedPublishers admit: entries in their documented forms
// against the facts the signature port reports (subject CN, certificate thumbprint).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/PackageSignatureCheck.h"

namespace zu {
namespace {

const std::string kThumbprint = "a916e6bea6e878b0183db07cc436156b45c2156985290cdec6f0f529b32d1624";
const std::string kColonned =
    "A9:16:E6:BE:A6:E8:78:B0:18:3D:B0:7C:C4:36:15:6B:45:C2:15:69:85:29:0C:DE:C6:F0:F5:29:B3:2D:16:24";

TEST(PublisherListTest, ListedSignersAreNamedByTheirExactCommonNameOrPinnedByThumbprint) {
    const struct {
        std::string entry;
        std::string signer;  // as the port reports the subject's CN
        std::string thumbprint;
        bool accepted;
    } cases[] = {
        {"CN=Velmora Lda", "Velmora Lda", kThumbprint, true},  // the documented form
        {"cn = VELMORA lda", "Velmora Lda", kThumbprint, true},
        {"Velmora Lda", "velmora lda", kThumbprint, true},  // a bare name
        {"CN=Velmora Lda", "Velmora", kThumbprint, false},
        {"CN=Velmora", "Velmora Lda", kThumbprint, false},
        {"CN=Velmora Lda", std::string("Velmora Lda\0evil", 16), kThumbprint, false},  // a NUL inside the CN
        {"Velmora Lda", std::string("Velmora Lda\0evil", 16), kThumbprint, false},
        {"CN=Velmora Lda", std::string("Velmora Lda\0Outra", 17), kThumbprint, false},  // two CNs
        {"Velmora Lda", "", kThumbprint, false},  // a subject without CN (its OU may name anyone)
        {"CN=", "", kThumbprint, false},
        {"CN=Velmora Lda, O=Velmora", "Velmora Lda", kThumbprint, false},  // a whole name is no CN
        {"sha256:" + kThumbprint, "Outra", kThumbprint, true},
        {"SHA256:" + kColonned, "", kThumbprint, true},  // as openssl prints it
        {"sha256:" + kThumbprint, "Outra", std::string(63, '0') + "1", false},
        {"sha256:" + kThumbprint.substr(2), "Outra", kThumbprint.substr(2), false},  // not 64 digits
        {"sha256:", "Outra", "", false},
        {"sha256:" + kThumbprint, "sha256:" + kThumbprint, "", false},  // never a name
    };
    for (const auto& c : cases) {
        TrustSettings trust;
        trust.trustedPublishers = std::vector<std::string>{"Outra Empresa", c.entry};
        PackageSignature signature{SignatureVerdict::trusted, c.signer, hr::ok, c.thumbprint};
        EXPECT_EQ(signatureAccepted(signature, trust), c.accepted) << c.entry << " / " << c.signer;
        signature.verdict = SignatureVerdict::untrusted;
        EXPECT_FALSE(signatureAccepted(signature, trust)) << "only a trusted signature is ever accepted";
    }
}

}  // namespace
}  // namespace zu
