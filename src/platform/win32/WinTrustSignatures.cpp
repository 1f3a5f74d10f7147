#include "platform/win32/WinTrustSignatures.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <string>

#include "platform/win32/BCryptDigest.h"
#include "platform/win32/CertificateNames.h"
#include "platform/win32/ComSupport.h"

namespace zu {
namespace {

// Results that mean the file carries no signature at all (or none this provider reads).
constexpr HResult kUnsignedResults[] = {
    0x800B0100,  // TRUST_E_NOSIGNATURE
    0x800B0003,  // TRUST_E_SUBJECT_FORM_UNKNOWN
    0x800B0001,  // TRUST_E_PROVIDER_UNKNOWN
};

// SHA-256 of the certificate as encoded, in lower-case hex.
std::string thumbprintOf(const CERT_CONTEXT& certificate) {
    auto digest = BCryptDigests().sha256();
    digest->update(certificate.pbCertEncoded, certificate.cbCertEncoded);
    return digest->finishHex();
}

// The certificate that signed, from WinVerifyTrust's state.
PCCERT_CONTEXT signingCertificate(HANDLE state) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    if (provider == nullptr) return nullptr;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return nullptr;
    return signer->pasCertChain[0].pCert;
}

}  // namespace

SignatureVerdict verdictOf(HResult result) {
    if (result == 0) return SignatureVerdict::trusted;
    for (HResult code : kUnsignedResults)
        if (code == result) return SignatureVerdict::unsigned_;
    // Altered, expired, revoked, distrusted, from an unknown root, unreadable...
    return SignatureVerdict::untrusted;
}

PackageSignature WinTrustSignatures::verify(const std::string& path) {
    const std::wstring file = win::widen(path, CP_ACP);
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();

    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // No revocation lookup and no certificate fetched from the network: the control sends
    // no request that the transfer gate has not seen, and an offline machine still gets a
    // verdict (a revoked signer is caught once its revocation is in the local stores).
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const HWND noUi = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const HResult result = static_cast<HResult>(WinVerifyTrust(noUi, &action, &data));

    PackageSignature signature;
    signature.code = result;
    signature.verdict = verdictOf(result);
    if (signature.verdict != SignatureVerdict::unsigned_ && data.hWVTStateData != nullptr) {
        if (PCCERT_CONTEXT certificate = signingCertificate(data.hWVTStateData)) {
            signature.signer = subjectCommonNames(certificate->pCertInfo->Subject);
            signature.thumbprint = thumbprintOf(*certificate);
        }
    }

    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noUi, &action, &data);
    return signature;
}

}  // namespace zu
