/*
 * Decides from the trust settings whether a package needs a signature and, if so, whether its
 * verdict and signer pass.
 */
#include "update/PackageSignatureCheck.h"

#include "trust/PublisherList.h"

namespace zu {

bool packageSignatureRequired(const TrustSettings& trust) {
    return trust.requireSignedPackages || trust.trustedPublishers.has_value();
}

bool signatureAccepted(const PackageSignature& signature, const TrustSettings& trust) {
    if (!packageSignatureRequired(trust)) return true;
    if (signature.verdict != SignatureVerdict::trusted) return false;
    // Without a publisher list, a trusted verdict alone is enough.
    return !trust.trustedPublishers || PublisherList(*trust.trustedPublishers).admits(signature);
}

}  // namespace zu
