#include "update/PackageSignatureCheck.h"

#include <algorithm>

#include "common/Text.h"

namespace zu {

bool packageSignatureRequired(const TrustSettings& trust) {
    return trust.requireSignedPackages || trust.trustedPublishers.has_value();
}

bool signatureAccepted(const PackageSignature& signature, const TrustSettings& trust) {
    if (!packageSignatureRequired(trust)) return true;
    if (signature.verdict != SignatureVerdict::trusted) return false;
    if (!trust.trustedPublishers) return true;
    if (signature.signer.empty()) return false;
    const auto& listed = *trust.trustedPublishers;
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& name) { return equalsIgnoreAsciiCase(name, signature.signer); });
}

}  // namespace zu
