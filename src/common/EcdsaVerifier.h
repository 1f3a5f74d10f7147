#pragma once
// Port: ECDSA verification on the NIST P-256 curve of a SHA-256 digest, by the platform's
// crypto (CNG on Windows, libcrypto elsewhere), never our own arithmetic.
#include <string_view>

namespace zu {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING { 04 X Y } }: the DER
// SubjectPublicKeyInfo of every P-256 key (uncompressed point) is these bytes and its X
// and Y, 91 bytes in all.
inline constexpr unsigned char kP256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce,
                                                    0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                                    0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

class EcdsaVerifier {
public:
    virtual ~EcdsaVerifier() = default;
    // Whether `signature` (r and s, 32 bytes each, big-endian) is a valid signature of
    // `digest` (32 bytes) by the key whose public point is `publicKey` (X and Y, 32 bytes
    // each, big-endian). Anything else, a point off the curve or texts of the wrong sizes
    // included, is false; a platform that cannot verify at all raises ComError.
    virtual bool verifyP256(std::string_view publicKey, std::string_view digest, std::string_view signature) = 0;
};

}  // namespace zu
