#pragma once
// Port: the machine-wide trust settings that the vendor's deployment writes. Read-only;
// nothing a user or a page can write may widen them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zu {

struct TrustSettings {
    // Origins allowed to drive the control ("https://host", "https://*.domain:8443",
    // "file:"). Absent: no page is allowed.
    std::optional<std::vector<std::string>> allowedOrigins;
    // Every setup must carry a sha256 to be downloaded.
    bool requireHashes = false;
    // Every downloaded package must carry a valid Authenticode signature.
    bool requireSignedPackages = false;
    // Signers accepted: "CN=Name" (or "Name") or "sha256:" and a certificate thumbprint
    // (trust/PublisherList.h); absent: any trusted signer.
    std::optional<std::vector<std::string>> trustedPublishers;
    // Keys that sign catalogues: the base64 text of each key's DER SubjectPublicKeyInfo
    // (ECDSA P-256). Present: every catalogue must carry valid signatures from
    // `catalogKeysNeeded` distinct listed keys (trust/CatalogAuthority.h); absent: the
    // signature data of catalogues are ignored.
    std::optional<std::vector<std::string>> catalogKeys;
    std::uint32_t catalogKeysNeeded = 1;
    // The command-line program installs through an unauthenticated chain (a lab machine).
    bool allowUnauthenticatedUpdates = false;
};

// Which setups of a staged release the machine takes (see catalog/SetupRollout.h).
struct RolloutPolicy {
    std::vector<std::string> channels;  // taken besides "stable"
    std::string ring;                   // "early", "late"; anything else: the standard ring
    std::string pin;                    // version prefix for the product asked; empty: none
};

class PolicyStore {
public:
    virtual ~PolicyStore() = default;
    virtual TrustSettings read() = 0;
    // The machine's stable id, exactly as stored ("{…}"): the one the deployment wrote,
    // else the user's own, made at first need (the one value a store may write). Nothing
    // when there is none and none can be made. Everything that tells the vendor's server
    // or a rollout which machine this is asks here.
    virtual std::optional<std::string> installId() = 0;
    virtual RolloutPolicy rolloutPolicy(const std::string& productName) = 0;
};

}  // namespace zu
