/*
 * Checks a P-256 ECDSA signature over a precomputed 32-byte digest, with key and signature given
 * as raw bytes. The key is wrapped in DER so that libcrypto can parse it. The signature is
 * re-encoded as DER for libcrypto's verifier. Wrong sizes and every failed step return false
 * instead of throwing.
 */
#include "platform/portable/OpenSslEcdsa.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "common/EcdsaVerifier.h"

namespace zu {
namespace {

// Lets unique_ptr call a libcrypto free function, so each object below is released on every return
// path.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Context = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

}  // namespace

bool OpenSslEcdsa::verifyP256(std::string_view publicKey, std::string_view digest, std::string_view signature) {
    if (publicKey.size() != 64 || digest.size() != 32 || signature.size() != 64) return false;
    // kP256SpkiPrefix placed before the 64 key bytes gives the DER SubjectPublicKeyInfo that
    // d2i_PUBKEY reads.
    std::string der(reinterpret_cast<const char*>(kP256SpkiPrefix), sizeof kP256SpkiPrefix);
    der.append(publicKey);
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    // A point off the curve is refused here: no key, no valid signature.
    const Key key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
    if (!key) return false;

    // libcrypto verifies the DER form of (r, s).
    Signature rs(ECDSA_SIG_new());
    const auto* bytes = reinterpret_cast<const unsigned char*>(signature.data());
    // The 64 signature bytes are r and then s, 32 big-endian bytes each.
    BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds, so they are freed here by hand when
    // any step failed.
    if (!rs || !r || !s || ECDSA_SIG_set0(rs.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* encoded = nullptr;
    const int encodedLength = i2d_ECDSA_SIG(rs.get(), &encoded);
    if (encodedLength <= 0) return false;
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(encoded,
                                                                         [](unsigned char* p) { OPENSSL_free(p); });

    const Context context(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1) return false;
    return EVP_PKEY_verify(context.get(), encoded, static_cast<std::size_t>(encodedLength),
                           reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
}

}  // namespace zu
