#pragma once
// The vendor's signing key, as each build of the tool holds it: libcrypto natively, CNG in
// the Windows build. Keys are ECDSA P-256 in PEM files as openssl writes them (PKCS#8,
// encrypted or not, or the "EC PRIVATE KEY" form).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zu::tool {

// A key that cannot be used, with the reason for the vendor.
struct KeyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SigningKey {
public:
    virtual ~SigningKey() = default;
    // The DER SubjectPublicKeyInfo of the key's public half.
    virtual std::string publicKeyDer() const = 0;
    // r and s (32 bytes each) of an ECDSA signature of the 32-byte `digest`.
    virtual std::string signDigest(std::string_view digest) const = 0;
};

struct NewKey {
    std::string privatePem;  // PKCS#8; encrypted when a passphrase was given
    std::string publicKeyDer;
};

class KeyStore {
public:
    virtual ~KeyStore() = default;
    // The key of a PEM file; `passphrase` for an encrypted one. Raises KeyError.
    virtual std::unique_ptr<SigningKey> load(const std::string& pem, const std::optional<std::string>& passphrase) = 0;
    // A new P-256 key.
    virtual NewKey generate(const std::optional<std::string>& passphrase) = 0;
};

std::unique_ptr<KeyStore> makeKeyStore();

}  // namespace zu::tool
