// The Authenticode adapter on real package files: one built unsigned by wixl, the same
// signed by osslsigncode with throwaway certificates. Wine's WinVerifyTrust tells signed
// from unsigned but neither checks the signed digest nor the root, so altered and
// untrusted packages are covered through the port in the install phase's tests.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/CertificateNames.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/WinTrustSignatures.h"
#include "update/PackageSignatureCheck.h"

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

// The package's signer as the machine's TrustedPublishers would match it, had its root been
// trusted (Windows answers CERT_E_UNTRUSTEDROOT for the throwaway root; Wine does not check).
bool acceptedAs(PackageSignature signature, const std::string& entry) {
    signature.verdict = SignatureVerdict::trusted;
    TrustSettings trust;
    trust.trustedPublishers = std::vector<std::string>{entry};
    return signatureAccepted(signature, trust);
}

// "sha256 Fingerprint=A9:16:..." as openssl printed it for the signing certificate.
std::string opensslFingerprint(const char* path) {
    std::ifstream file(hostPath(path));
    std::string line;
    std::getline(file, line);
    return line.substr(line.find('=') + 1);
}

TEST(WinTrustSignatures, ASignedPackageNamesItsSignerAndCertificate) {
#ifndef ZU_SIGNED_MSI
    GTEST_SKIP() << "no signed package (osslsigncode or openssl was not found)";
#else
    WinTrustSignatures verifier;
    const PackageSignature signature = verifier.verify(hostPath(ZU_SIGNED_MSI));
    EXPECT_NE(signature.verdict, SignatureVerdict::unsigned_) << std::hex << signature.code;
    EXPECT_EQ(signature.signer, "Zu Test Publisher");
    const std::string fingerprint = opensslFingerprint(ZU_SIGNER_FINGERPRINT);
    std::string hex;
    for (char c : fingerprint)
        if (c != ':') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(hex.size(), 64u) << fingerprint;
    EXPECT_EQ(signature.thumbprint, hex);

    // Each documented form of an entry names it.
    for (const std::string& entry : {std::string("CN=Zu Test Publisher"), std::string("Zu Test Publisher"),
                                     "sha256:" + fingerprint, "sha256:" + hex})
        EXPECT_TRUE(acceptedAs(signature, entry)) << entry;
    EXPECT_FALSE(acceptedAs(signature, "CN=Zu Test Publisher, O=Zu Tests"));
#endif
}

// The signer's CN is read from the subject's attributes as encoded: a NUL inside it, a
// second CN, or none at all (whose display name would fall back to the OU) never makes the
// publisher's name.
TEST(WinTrustSignatures, OnlyASubjectsOneExactCommonNameNamesTheSigner) {
#ifndef ZU_SIGNED_MSI
    GTEST_SKIP() << "no signed package (osslsigncode or openssl was not found)";
#else
    const struct {
        const char* what;
        const char* package;
        std::string signer;
    } cases[] = {
        {"a NUL inside the CN", ZU_SIGNED_MSI_NUL, std::string("Velmora Lda\0evil", 16)},
        {"two CNs", ZU_SIGNED_MSI_TWO_CNS, std::string("Velmora Lda\0Outra Empresa", 25)},
        {"no CN, the publisher's name in the OU", ZU_SIGNED_MSI_NO_CN, ""},
    };
    WinTrustSignatures verifier;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PackageSignature signature = verifier.verify(hostPath(c.package));
        EXPECT_NE(signature.verdict, SignatureVerdict::unsigned_) << std::hex << signature.code;
        EXPECT_EQ(signature.signer, c.signer);
        EXPECT_EQ(signature.thumbprint.size(), 64u);
        for (const char* entry : {"CN=Velmora Lda", "Velmora Lda"}) EXPECT_FALSE(acceptedAs(signature, entry)) << entry;
    }
#endif
}

// DER of a subject, built by hand: an element, a CN of a string type, an RDN, a name.
std::string element(unsigned char tag, const std::string& contents) {
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(contents.size()) + contents;
}
std::string attribute(const std::string& oid, unsigned char type, const std::string& value) {
    return element(0x31, element(0x30, element(0x06, oid) + element(type, value)));
}
std::string cn(unsigned char type, const std::string& value) { return attribute("\x55\x04\x03", type, value); }
std::string subject(const std::string& rdns) { return element(0x30, rdns); }

// The subject's CNs exactly as encoded, whatever string type holds them; what the code
// page cannot hold (a best-fit "o" for "ő") or what is not read never comes out clean.
TEST(WinTrustSignatures, CommonNamesAreReadFromTheEncodedSubject) {
    const std::string velmora = "Velmora Lda";
    std::string bmp;
    for (char c : velmora) bmp += std::string(1, '\0') + c;
    const struct {
        const char* what;
        std::string der;
        std::string names;
    } cases[] = {
        {"UTF8String", subject(cn(0x0C, velmora)), velmora},
        {"PrintableString", subject(cn(0x13, velmora)), velmora},
        {"BMPString", subject(cn(0x1E, bmp)), velmora},
        {"a NUL inside", subject(cn(0x0C, std::string("Velmora Lda\0x", 13))), std::string("Velmora Lda\0x", 13)},
        {"OU then CN", subject(attribute("\x55\x04\x0B", 0x0C, "Outra") + cn(0x0C, velmora)), velmora},
        {"two CNs", subject(cn(0x0C, velmora) + cn(0x13, "Outra")), velmora + '\0' + "Outra"},
        {"no CN", subject(attribute("\x55\x04\x0B", 0x0C, velmora)), ""},
        {"accents the code page holds", subject(cn(0x0C, "Inform\xC3\xA1tica")), win::narrow(std::wstring(L"Inform\u00e1tica"))},
        {"a string type not read", subject(cn(0x14, velmora)), std::string(1, '\0')},
        {"cut short", subject(cn(0x0C, velmora)).substr(0, 10), std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        CERT_NAME_BLOB blob{static_cast<DWORD>(c.der.size()),
                            reinterpret_cast<BYTE*>(const_cast<char*>(c.der.data()))};
        EXPECT_EQ(subjectCommonNames(blob), c.names) << c.what;
    }
    const std::string lookAlike = subject(cn(0x0C, "Velm\xC5\x91ra Lda"));
    CERT_NAME_BLOB blob{static_cast<DWORD>(lookAlike.size()), reinterpret_cast<BYTE*>(const_cast<char*>(lookAlike.data()))};
    PackageSignature signature{SignatureVerdict::trusted, subjectCommonNames(blob), 0, {}};
    EXPECT_FALSE(acceptedAs(signature, "CN=Velmora Lda")) << signature.signer;
}

}  // namespace
}  // namespace zu
