/*
 * Computes SHA-256 through libcrypto's EVP interface and hands the result out as lower-case hex.
 * EvpSha256 holds one digest context. update() feeds it, hexSoFar() finishes a copy so that
 * hashing can go on, and finishHex() finishes the context itself.
 */
#include "platform/portable/OpenSslDigest.h"

#include <openssl/evp.h>

#include "common/ComError.h"

namespace zu {
namespace {

// Writes two lower-case digits per byte, high nibble first: 0xA5 becomes "a5", so a 32-byte
// SHA-256 gives 64 characters.
std::string hex(const unsigned char* bytes, unsigned int count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (unsigned int i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

class EvpSha256 final : public Sha256 {
public:
    // A context that cannot be made or set up is freed before throwing, because the destructor
    // never runs for a failed constructor.
    EvpSha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(context_);
            throw ComError(hr::fail, "SHA-256 unavailable");
        }
    }
    ~EvpSha256() override { EVP_MD_CTX_free(context_); }
    EvpSha256(const EvpSha256&) = delete;
    EvpSha256& operator=(const EvpSha256&) = delete;

    void update(const void* bytes, std::size_t count) override {
        if (EVP_DigestUpdate(context_, bytes, count) != 1) throw ComError(hr::fail, "SHA-256 update failed");
    }
    std::string hexSoFar() override {
        // Finishing a duplicate leaves context_ open, so update() may still be called afterwards.
        EVP_MD_CTX* copy = EVP_MD_CTX_new();
        if (!copy || EVP_MD_CTX_copy_ex(copy, context_) != 1) {
            EVP_MD_CTX_free(copy);
            throw ComError(hr::fail, "SHA-256 copy failed");
        }
        std::string digest;
        try {
            digest = finish(copy);
        } catch (...) {
            EVP_MD_CTX_free(copy);
            throw;
        }
        EVP_MD_CTX_free(copy);
        return digest;
    }
    std::string finishHex() override { return finish(context_); }

private:
    static std::string finish(EVP_MD_CTX* context) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context, digest, &length) != 1) throw ComError(hr::fail, "SHA-256 final failed");
        return hex(digest, length);
    }

    EVP_MD_CTX* context_;
};

}  // namespace

std::unique_ptr<Sha256> OpenSslDigests::sha256() { return std::make_unique<EvpSha256>(); }

}  // namespace zu
