#include "platform/win32/BCryptDigest.h"

#include <windows.h>
#include <bcrypt.h>

#include "common/ComError.h"

namespace zu {
namespace {

constexpr ULONG kDigestSize = 32;

void check(NTSTATUS status, const char* what) {
    // NTSTATUS failures are carried as HRESULTs with the facility-NT bit.
    if (status < 0) throw ComError(static_cast<HResult>(status) | 0x10000000u, what);
}

class CngSha256 final : public Sha256 {
public:
    CngSha256() {
        check(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "SHA-256 provider");
        const NTSTATUS status = BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0);
        if (status < 0) BCryptCloseAlgorithmProvider(algorithm_, 0);
        check(status, "SHA-256 hash object");
    }
    ~CngSha256() override {
        BCryptDestroyHash(hash_);
        BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    CngSha256(const CngSha256&) = delete;
    CngSha256& operator=(const CngSha256&) = delete;

    void update(const void* bytes, std::size_t count) override {
        auto* cursor = static_cast<UCHAR*>(const_cast<void*>(bytes));
        while (count > 0) {
            const ULONG piece = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
            check(BCryptHashData(hash_, cursor, piece, 0), "SHA-256 update");
            cursor += piece;
            count -= piece;
        }
    }
    std::string finishHex() override {
        UCHAR digest[kDigestSize];
        check(BCryptFinishHash(hash_, digest, kDigestSize, 0), "SHA-256 final");
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        for (UCHAR byte : digest) {
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
        return out;
    }

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::unique_ptr<Sha256> BCryptDigests::sha256() { return std::make_unique<CngSha256>(); }

}  // namespace zu
