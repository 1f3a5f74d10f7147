/*
 * Verifies an ECDSA P-256 signature over a ready 32-byte digest. The raw 64-byte public key (X
 * then Y) is wrapped in a CNG public-key blob and imported, and the 64-byte signature is checked
 * against it.
 */
#include "platform/win32/BCryptEcdsa.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/CngHandles.h"

namespace zu {

bool BCryptEcdsa::verifyP256(std::string_view publicKey, std::string_view digest, std::string_view signature) {
    // Wrong sizes give false; only a provider that cannot be opened throws.
    if (publicKey.size() != 64 || digest.size() != 32 || signature.size() != 64) return false;
    win::CngAlgorithm algorithm;
    win::cngCheck(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0),
                  "ECDSA P-256 provider");
    // BCRYPT_ECCKEY_BLOB, then X and Y.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, publicKey.data(), 64);
    win::CngKey key;
    // A point off the curve is refused here: no key, no valid signature.
    if (BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(), blob.data(),
                            static_cast<ULONG>(blob.size()), 0) < 0)
        return false;
    // The copies supply the non-const buffers the verify call takes; any status but 0 gives false.
    std::string hash(digest), rs(signature);
    const NTSTATUS status =
        BCryptVerifySignature(key.get(), nullptr, reinterpret_cast<PUCHAR>(hash.data()), 32,
                              reinterpret_cast<PUCHAR>(rs.data()), 64, 0);
    return status == 0;
}

}  // namespace zu
