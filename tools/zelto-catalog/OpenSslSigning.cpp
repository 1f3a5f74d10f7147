// Signing keys through libcrypto (the native build).
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

#include "Signing.h"

namespace zu::tool {
namespace {

// One deleter serves every libcrypto type used here; Owned<T> picks the matching overload, so each
// object is freed once when its owner leaves scope.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

std::string lastError() {
    // Takes the earliest queued error and clears the rest, so a later message does not report a
    // stale one; an empty queue reads "unknown error".
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "unknown error";
    if (code) ERR_error_string_n(code, text, sizeof text);
    return text;
}

int passphraseCallback(char* buffer, int size, int, void* user) {
    const auto* passphrase = static_cast<const std::optional<std::string>*>(user);
    // Without a passphrase the callback fails, so reading an encrypted key fails and load() can
    // tell the caller to give one.
    if (!*passphrase) return -1;
    // The callback returns a length and does not add a terminator, so at most `size` bytes are
    // copied; a longer passphrase is cut.
    const int n = static_cast<int>(std::min<std::size_t>((*passphrase)->size(), static_cast<std::size_t>(size)));
    std::memcpy(buffer, (*passphrase)->data(), static_cast<std::size_t>(n));
    return n;
}

bool isP256(EVP_PKEY* key) {
    char group[64] = {};
    std::size_t length = 0;
    // Both the base type and the curve are checked: an EC key on another curve fails on the group
    // name.
    return EVP_PKEY_base_id(key) == EVP_PKEY_EC &&
           EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &length) == 1 &&
           std::string(group) == "prime256v1";
}

std::string spkiOf(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // Passing a null pointer makes i2d_PUBKEY allocate the DER buffer, which is copied out and
    // freed with OPENSSL_free.
    const int n = i2d_PUBKEY(key, &der);
    if (n <= 0) throw KeyError("the public key cannot be written: " + lastError());
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return out;
}

class EvpKey final : public SigningKey {
public:
    explicit EvpKey(Owned<EVP_PKEY> key) : key_(std::move(key)) {}
    std::string publicKeyDer() const override { return spkiOf(key_.get()); }
    std::string signDigest(std::string_view digest) const override {
        const Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new(key_.get(), nullptr));
        std::size_t length = 0;
        // The digest is signed as given, with no hashing here.
        const auto* tbs = reinterpret_cast<const unsigned char*>(digest.data());
        // The first sign call with a null output only reports the largest signature length; the
        // second writes it and shrinks `length` to the actual size.
        if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
            EVP_PKEY_sign(context.get(), nullptr, &length, tbs, digest.size()) != 1)
            throw KeyError("cannot sign: " + lastError());
        std::string der(length, '\0');
        auto* out = reinterpret_cast<unsigned char*>(der.data());
        if (EVP_PKEY_sign(context.get(), out, &length, tbs, digest.size()) != 1) throw KeyError("cannot sign: " + lastError());
        const unsigned char* cursor = out;
        // The key yields a DER ECDSA-Sig; it is parsed to pull out r and s.
        const Owned<ECDSA_SIG> signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
        if (!signature) throw KeyError("cannot read the signature: " + lastError());
        std::string rs(64, '\0');
        auto* raw = reinterpret_cast<unsigned char*>(rs.data());
        // Each of r and s is left-padded to 32 bytes, giving the fixed 64-byte r‖s form; a value
        // too long for 32 bytes makes the pad fail.
        if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw, 32) != 32 ||
            BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw + 32, 32) != 32)
            throw KeyError("the signature does not fit P-256");
        return rs;
    }

private:
    Owned<EVP_PKEY> key_;
};

class OpenSslKeyStore final : public KeyStore {
public:
    std::unique_ptr<SigningKey> load(const std::string& pem, const std::optional<std::string>& passphrase) override {
        // The BIO reads the caller's string in place, so `pem` must outlive it, which it does
        // within this call.
        const Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        // The callback only reads through this pointer; the const_cast is needed because the
        // callback's user argument is a non-const void*.
        auto* user = const_cast<std::optional<std::string>*>(&passphrase);
        Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, passphraseCallback, user));
        if (!key) {
            const std::string reason = lastError();
            // The text "ENCRYPTED" in the PEM separates a wrong or missing passphrase from text
            // that is not a key at all.
            if (pem.find("ENCRYPTED") != std::string::npos)
                throw KeyError(passphrase ? "the passphrase does not open the key (" + reason + ")"
                                          : "the key is encrypted: give its passphrase with --pass");
            throw KeyError("not a PEM private key (" + reason + ")");
        }
        if (!isP256(key.get())) throw KeyError("not an ECDSA P-256 key");
        return std::make_unique<EvpKey>(std::move(key));
    }

    NewKey generate(const std::optional<std::string>& passphrase) override {
        // A fresh P-256 key; the check in load() is not needed here.
        const Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
        if (!key) throw KeyError("no key was made: " + lastError());
        const Owned<BIO> bio(BIO_new(BIO_s_mem()));
        // With a passphrase the PKCS#8 PEM is encrypted with AES-256-CBC; without one it is
        // written in the clear.
        const EVP_CIPHER* cipher = passphrase ? EVP_aes_256_cbc() : nullptr;
        const auto* pass = passphrase ? passphrase->data() : nullptr;
        const int passLength = passphrase ? static_cast<int>(passphrase->size()) : 0;
        if (PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), cipher, pass, passLength, nullptr, nullptr) != 1)
            throw KeyError("the key cannot be written: " + lastError());
        char* data = nullptr;
        // The data pointer points into the BIO's own buffer, so it is copied into the string
        // before the BIO is freed.
        const long n = BIO_get_mem_data(bio.get(), &data);
        return {std::string(data, static_cast<std::size_t>(n)), spkiOf(key.get())};
    }
};

}  // namespace

// The only way to get a store; callers see only KeyStore.
std::unique_ptr<KeyStore> makeKeyStore() { return std::make_unique<OpenSslKeyStore>(); }

}  // namespace zu::tool
