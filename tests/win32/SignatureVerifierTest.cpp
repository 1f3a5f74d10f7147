// The Authenticode adapter on real package files: one built unsigned by wixl, the same
// signed by osslsigncode with a throwaway certificate. Wine's WinVerifyTrust tells signed
// from unsigned but neither checks the signed digest nor the root, so altered and
// untrusted packages are covered through the port in the install phase's tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/WinTrustSignatures.h"

namespace zu {
namespace {

std::string hostPath(const char* path) {
    // The Wine prefix sees the host's root as Z:.
    std::string result = std::string("Z:") + path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

TEST(WinTrustSignatures, ResultsMapToVerdicts) {
    const std::pair<HResult, SignatureVerdict> table[] = {
        {0, SignatureVerdict::trusted},
        {0x800B0100, SignatureVerdict::unsigned_},   // TRUST_E_NOSIGNATURE
        {0x800B0003, SignatureVerdict::unsigned_},   // TRUST_E_SUBJECT_FORM_UNKNOWN
        {0x80096010, SignatureVerdict::untrusted},   // TRUST_E_BAD_DIGEST
        {0x800B0109, SignatureVerdict::untrusted},   // CERT_E_UNTRUSTEDROOT
        {0x800B0101, SignatureVerdict::untrusted},   // CERT_E_EXPIRED
        {0x800B010C, SignatureVerdict::untrusted},   // CERT_E_REVOKED
        {0x800B0111, SignatureVerdict::untrusted},   // TRUST_E_EXPLICIT_DISTRUST
        {0x80092003, SignatureVerdict::untrusted},   // CRYPT_E_FILE_ERROR
    };
    for (auto [code, verdict] : table) EXPECT_EQ(verdictOf(code), verdict) << std::hex << code;
}

TEST(WinTrustSignatures, AnUnsignedPackageIsReportedUnsigned) {
#ifndef ZU_PROBE_MSI
    GTEST_SKIP() << "no probe package (wixl was not found)";
#else
    WinTrustSignatures verifier;
    const PackageSignature signature = verifier.verify(hostPath(ZU_PROBE_MSI));
    EXPECT_EQ(signature.verdict, SignatureVerdict::unsigned_);
    EXPECT_EQ(signature.code, 0x800B0100u);
    EXPECT_EQ(signature.signer, "");
#endif
}

TEST(WinTrustSignatures, ASignedPackageNamesItsSigner) {
#ifndef ZU_SIGNED_MSI
    GTEST_SKIP() << "no signed package (osslsigncode or openssl was not found)";
#else
    WinTrustSignatures verifier;
    const PackageSignature signature = verifier.verify(hostPath(ZU_SIGNED_MSI));
    // Windows answers CERT_E_UNTRUSTEDROOT for the throwaway root; Wine does not check it.
    EXPECT_NE(signature.verdict, SignatureVerdict::unsigned_) << std::hex << signature.code;
    EXPECT_EQ(signature.signer, "Zu Test Publisher");
#endif
}

}  // namespace
}  // namespace zu
