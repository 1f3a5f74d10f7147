#pragma once
// Whether a fetched catalogue may be used, when the machine lists keys that sign
// catalogues (CatalogKeys): valid signatures from enough listed keys over its exact bytes
// and signed fields, not expired, for the scope asked for, and a serial not below the
// highest this account has accepted for that scope (the same serial with other bytes is
// refused too). Without listed keys every catalogue is used as it comes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Diagnostics.h"
#include "common/PolicyStore.h"
#include "trust/SignedCatalogue.h"

namespace zu {

class DigestFactory;
class EcdsaVerifier;
class Locale;
class SeenSerials;
class WallClock;

// The rule a refused catalogue broke, named so in the support log.
enum class CatalogRule { unsigned_, signature, expired, scope, rollback, equivocation, key };
const char* ruleName(CatalogRule rule);

struct CatalogTrustPorts {
    EcdsaVerifier& ecdsa;
    DigestFactory& digests;
    SeenSerials& seen;
    const WallClock& clock;
};

// A listed key: its public point (X and Y) and its id (SHA-256 of the DER form, hex).
struct CatalogKey {
    std::string point;
    std::string id;
};

// The key a CatalogKeys entry names: the base64 text of the 91-byte DER
// SubjectPublicKeyInfo of a P-256 key (uncompressed point); nothing for any other text.
std::optional<CatalogKey> catalogKeyOf(std::string_view entry, DigestFactory& digests);

// The key id of a DER SubjectPublicKeyInfo: its SHA-256 in lower-case hex.
std::string keyIdOf(std::string_view der, DigestFactory& digests);

struct CatalogVerdict {
    bool accepted = true;
    CatalogRule rule = CatalogRule::unsigned_;  // when refused
    std::string detail;                          // for the log and the program's message
};

class CatalogAuthority {
public:
    CatalogAuthority(const TrustSettings& settings, CatalogTrustPorts ports, const Locale& locale,
                     Diagnostics diagnostics = {});

    // Whether catalogues must be signed on this machine.
    bool required() const { return required_; }

    // The verdict on the catalogue of `envelope` fetched from `url` for `expectedScope`
    // ("products", or "product:" and the product's name, in the core's text); `charset`
    // is the one its bytes are written in. An accepted catalogue's serial is kept as the
    // highest seen for its scope.
    CatalogVerdict judge(const CatalogueEnvelope& envelope, std::string_view charset, std::string_view expectedScope,
                         const std::string& url) const;

private:
    CatalogVerdict judgeSigned(const CatalogueEnvelope& envelope, std::string_view charset,
                               std::string_view expectedScope) const;

    bool required_ = false;
    std::vector<CatalogKey> keys_;
    std::uint32_t needed_ = 1;
    CatalogTrustPorts ports_;
    const Locale& locale_;
    Diagnostics diagnostics_;
};

}  // namespace zu
