#pragma once
// Whether a downloaded package may reach the installer, from its signature verdict and the
// machine's trust settings.
#include "common/PolicyStore.h"
#include "common/SignatureVerifier.h"

namespace zu {

// A signature is demanded when signed packages are required or when the signers are
// listed (a package cannot come from a listed signer without being signed).
bool packageSignatureRequired(const TrustSettings& trust);

// A trusted signature, and with a list of publishers a signer that the list admits (by its
// subject CN or its certificate's thumbprint: trust/PublisherList.h).
bool signatureAccepted(const PackageSignature& signature, const TrustSettings& trust);

}  // namespace zu
