#include "platform/win32/WinTrustSignatures.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <vector>

namespace zu {
namespace {

// Results that mean the file carries no signature at all (or none this provider reads).
constexpr HResult kUnsignedResults[] = {
    0x800B0100,  // TRUST_E_NOSIGNATURE
    0x800B0003,  // TRUST_E_SUBJECT_FORM_UNKNOWN
    0x800B0001,  // TRUST_E_PROVIDER_UNKNOWN
};

std::wstring widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

// The signer's common name (the simple display name of the leaf certificate's subject).
std::string signerOf(HANDLE state) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    if (provider == nullptr) return {};
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return {};
    PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
    if (certificate == nullptr) return {};
    const DWORD size = CertGetNameStringA(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (size <= 1) return {};
    std::vector<char> name(size);
    CertGetNameStringA(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
    return std::string(name.data());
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
    const std::wstring file = widen(path);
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
    if (signature.verdict != SignatureVerdict::unsigned_ && data.hWVTStateData != nullptr)
        signature.signer = signerOf(data.hWVTStateData);

    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noUi, &action, &data);
    return signature;
}

}  // namespace zu
