/*
 * Decides whether a fetched catalogue may be used when the machine lists catalogue keys. The
 * constructor parses the listed entries into keys once; judge does nothing when no list is set and
 * otherwise runs judgeSigned and logs the verdict. judgeSigned checks an envelope from
 * readEnvelope in a fixed order (enough valid signatures by listed keys, then scope, expiry, and
 * the serial against the highest kept for the scope) and stops at the first rule broken. Only an
 * accepted catalogue with a new highest serial is written to the seen-serials store.
 */
#include "trust/CatalogAuthority.h"

#include <algorithm>
#include <set>

#include "common/Base64.h"
#include "common/ComError.h"
#include "common/Digest.h"
#include "common/EcdsaVerifier.h"
#include "common/Locale.h"
#include "common/SeenSerials.h"
#include "common/Text.h"
#include "common/WallClock.h"

namespace zu {
namespace {

// One-pass SHA-256 of the bytes, returned as hex text by the digest object.
std::string sha256Hex(DigestFactory& digests, std::string_view bytes) {
    auto sha = digests.sha256();
    sha->update(bytes.data(), bytes.size());
    return sha->finishHex();
}

// Turns the hex of sha256Hex into raw bytes, two digits per byte: "ab" gives 0xAB, so a 64-digit
// digest gives the 32 bytes verifyP256 takes.
std::string bytesOfHex(std::string_view hex) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return out;
}

// The log form of a key id: its first 16 hex digits.
std::string shortId(std::string_view id) { return std::string(id.substr(0, 16)); }

}  // namespace

const char* ruleName(CatalogRule rule) {
    switch (rule) {
        case CatalogRule::unsigned_: return "unsigned";
        case CatalogRule::signature: return "signature";
        case CatalogRule::expired: return "expired";
        case CatalogRule::scope: return "scope";
        case CatalogRule::rollback: return "rollback";
        case CatalogRule::equivocation: return "equivocation";
        case CatalogRule::key: return "key";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

std::string keyIdOf(std::string_view der, DigestFactory& digests) { return sha256Hex(digests, der); }

// The base64 must decode to exactly the P-256 prefix followed by 64 bytes; the point kept is those
// 64 bytes, while the id hashes the whole DER, prefix included.
std::optional<CatalogKey> catalogKeyOf(std::string_view entry, DigestFactory& digests) {
    const auto der = base64Decode(entry);
    constexpr std::size_t prefix = sizeof kP256SpkiPrefix;
    if (!der || der->size() != prefix + 64 ||
        !std::equal(kP256SpkiPrefix, kP256SpkiPrefix + prefix, reinterpret_cast<const unsigned char*>(der->data())))
        return std::nullopt;
    return CatalogKey{der->substr(prefix), keyIdOf(*der, digests)};
}

// Required whenever CatalogKeys exists, even empty or with no entry that parses: keys_ then stays
// empty and every catalogue fails the signer count, since needed_ is at least 1.
CatalogAuthority::CatalogAuthority(const TrustSettings& settings, CatalogTrustPorts ports, const Locale& locale,
                                   Diagnostics diagnostics)
    : required_(settings.catalogKeys.has_value()),
      needed_(std::max<std::uint32_t>(1, settings.catalogKeysNeeded)),
      ports_(ports),
      locale_(locale),
      diagnostics_(diagnostics) {
    if (!settings.catalogKeys) return;
    for (const std::string& entry : *settings.catalogKeys) {
        auto key = catalogKeyOf(entry, ports_.digests);
        if (!key) {
            diagnostics_.note(diag::verify, [&] { return "CatalogKeys: an entry is not a P-256 public key: " + entry; });
            continue;
        }
        // A key listed twice is kept once, so it cannot count twice toward needed_.
        const bool listed = std::any_of(keys_.begin(), keys_.end(), [&](const CatalogKey& k) { return k.id == key->id; });
        if (!listed) keys_.push_back(std::move(*key));
    }
}

CatalogVerdict CatalogAuthority::judge(const CatalogueEnvelope& envelope, std::string_view charset,
                                       std::string_view expectedScope, const std::string& url) const {
    // Without CatalogKeys the default verdict (accepted, empty detail) is returned and nothing is
    // logged.
    if (!required_) return {};
    const CatalogVerdict verdict = judgeSigned(envelope, charset, expectedScope);
    diagnostics_.note(diag::verify, [&] {
        if (!verdict.accepted)
            return "catalogue " + url + ": refused (" + ruleName(verdict.rule) + "): " + verdict.detail;
        return "catalogue " + url + ": accepted, " + verdict.detail;
    });
    return verdict;
}

CatalogVerdict CatalogAuthority::judgeSigned(const CatalogueEnvelope& envelope, std::string_view charset,
                                             std::string_view expectedScope) const {
    auto refused = [](CatalogRule rule, std::string detail) { return CatalogVerdict{false, rule, std::move(detail)}; };
    // No signature data means unsigned; signature data without readable fields carries
    // readEnvelope's problem text as the detail.
    if (!envelope.signatureData) return refused(CatalogRule::unsigned_, "the catalogue carries no signature");
    if (!envelope.fields) return refused(CatalogRule::signature, envelope.problem);
    const SignedFields& fields = *envelope.fields;

    // A set, so several valid signatures by one key count once toward needed_.
    std::set<std::string> signedBy;
    std::size_t unknown = 0, invalid = 0;
    for (const CatalogueSignature& signature : envelope.signatures) {
        const auto key = std::find_if(keys_.begin(), keys_.end(), [&](const CatalogKey& k) { return k.id == signature.keyId; });
        if (key == keys_.end()) {
            ++unknown;
            continue;
        }
        // Each signature is checked against a message naming its own key id, hashed and turned
        // into raw digest bytes.
        const std::string digest = bytesOfHex(sha256Hex(ports_.digests, signedMessage(envelope.content, fields, key->id)));
        if (ports_.ecdsa.verifyP256(key->point, digest, signature.value))
            signedBy.insert(key->id);
        else
            ++invalid;
    }
    // Example: needed_ 2, one valid signature and one by an unlisted key gives rule key with "1
    // signature(s) by keys not listed; 1 listed key(s) signed it, 2 needed"; any mismatching
    // signature by a listed key makes the rule signature instead.
    if (signedBy.size() < needed_) {
        const std::string count = decimal(static_cast<std::int64_t>(signedBy.size())) + " listed key(s) signed it, " +
                                  decimal(needed_) + " needed";
        if (invalid > 0)
            return refused(CatalogRule::signature,
                           decimal(static_cast<std::int64_t>(invalid)) + " signature(s) by listed keys do not match the bytes; " + count);
        return refused(CatalogRule::key, decimal(static_cast<std::int64_t>(unknown)) + " signature(s) by keys not listed; " + count);
    }

    // Both scopes are lower-cased, the signed one after decoding from the catalogue's charset, so
    // "Products" matches "products".
    const std::string scope = locale_.toLower(locale_.decodeText(fields.scope, charset));
    const std::string wanted = locale_.toLower(expectedScope);
    if (scope != wanted) return refused(CatalogRule::scope, "signed for " + scope + ", asked for " + wanted);

    const std::int64_t now = ports_.clock.utcSeconds();
    // The expiry instant itself already counts as expired.
    if (now >= fields.expiresAt) return refused(CatalogRule::expired, "expired at " + fields.expires);

    const std::string hash = sha256Hex(ports_.digests, envelope.content);
    const std::string serial = decimal(static_cast<std::int64_t>(fields.serial));
    // The highest serial accepted before for this scope; with none, any serial passes.
    const std::optional<SeenCatalogue> seen = ports_.seen.highest(wanted);
    if (seen && fields.serial < seen->serial)
        return refused(CatalogRule::rollback, "serial " + serial + " is below " + decimal(static_cast<std::int64_t>(seen->serial)) +
                                                  ", the highest accepted for " + wanted);
    // An equal serial passes only with the same content hash, so refetching an accepted catalogue
    // is accepted again.
    if (seen && fields.serial == seen->serial && hash != seen->sha256)
        return refused(CatalogRule::equivocation, "serial " + serial + " was accepted for " + wanted + " with other bytes");

    std::string detail = "serial " + serial + " for " + wanted + ", expires " + fields.expires + ", signed by";
    for (const std::string& id : signedBy) detail += " " + shortId(id);
    // Only a higher serial is stored; an equal one is already kept with this hash.
    if (!seen || fields.serial > seen->serial) {
        try {
            ports_.seen.keep(wanted, {fields.serial, hash});
        } catch (const ComError& e) {
            // The catalogue is genuine; only the memory of it is lost (a store this
            // account cannot write, such as a browser's low-integrity process).
            detail += "; the serial was not kept: " + hexCode(e.code());
        }
    }
    // The rule field keeps its default here; it is read only when refused.
    return {true, CatalogRule::unsigned_, detail};
}

}  // namespace zu
