#pragma once
// Port: the machine-wide trust settings that the vendor's deployment writes. Read-only;
// nothing a user or a page can write may widen them.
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
};

class PolicyStore {
public:
    virtual ~PolicyStore() = default;
    virtual TrustSettings read() = 0;
};

}  // namespace zu
