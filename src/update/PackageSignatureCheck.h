#pragma once
// Whether a downloaded package may reach the installer, from its signature verdict and the
// machine's trust settings.
#include "common/PolicyStore.h"
#include "common/SignatureVerifier.h"

namespace zu {

// A signature is demanded when signed packages are required or when the signers are
// listed (a package cannot come from a listed signer without being signed).
bool packageSignatureRequired(const TrustSettings& trust);

// A trusted signature, and with a list of publishers a signer named in it. The signer's
// name is the certificate subject's common name as the platform reports it; it must equal
// a listed name as a whole, ignoring ASCII case (X.500 names match without regard to
// case), never as a part of it.
bool signatureAccepted(const PackageSignature& signature, const TrustSettings& trust);

}  // namespace zu
