#pragma once
// Signature port over Authenticode (WinVerifyTrust): the verdict on a package file, the CN
// of the subject of the certificate that signed it and that certificate's thumbprint.
#include "common/SignatureVerifier.h"

namespace zu {

class WinTrustSignatures final : public SignatureVerifier {
public:
    PackageSignature verify(const std::string& path) override;
};

// The verdict for a WinVerifyTrust result.
SignatureVerdict verdictOf(HResult result);

}  // namespace zu
