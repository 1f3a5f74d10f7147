/*
 * Hands out SHA-256 objects backed by CNG. Each CngSha256 opens its own provider and a hash object
 * on it, and takes data through update. It renders the 32-byte digest as 64 lowercase hex
 * characters. hexSoFar finishes a duplicate so the running hash can go on, while finishHex
 * finishes the object itself. Every CNG failure becomes a ComError.
 */
#include "platform/win32/BCryptDigest.h"

#include <windows.h>
#include <bcrypt.h>

#include "common/ComError.h"
#include "platform/win32/UniqueHandle.h"

namespace zu {
namespace {

constexpr ULONG kDigestSize = 32;

struct AlgorithmTraits {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { BCryptDestroyHash(h); }
};

// Negative NTSTATUS values are failures; for example, 0xC0000001 is thrown as 0xD0000001.
void check(NTSTATUS status, const char* what) {
    // NTSTATUS failures are carried as HRESULTs with the facility-NT bit.
    if (status < 0) throw ComError(static_cast<HResult>(status) | 0x10000000u, what);
}

class CngSha256 final : public Sha256 {
public:
    CngSha256() {
        check(BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0), "SHA-256 provider");
        check(BCryptCreateHash(algorithm_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0), "SHA-256 hash object");
    }

    void update(const void* bytes, std::size_t count) override {
        // The API's input pointer is not const-qualified, hence the cast.
        auto* cursor = static_cast<UCHAR*>(const_cast<void*>(bytes));
        while (count > 0) {
            // The length parameter is a ULONG, so large input is fed in 1 GiB pieces; 2.5 GiB
            // takes three calls.
            const ULONG piece = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
            check(BCryptHashData(hash_.get(), cursor, piece, 0), "SHA-256 update");
            cursor += piece;
            count -= piece;
        }
    }
    std::string hexSoFar() override {
        // A duplicate of the hash object is finished instead; it belongs to the same
        // provider, which outlives it here.
        win::UniqueHandle<HashTraits> copy;
        check(BCryptDuplicateHash(hash_.get(), copy.put(), nullptr, 0, 0), "SHA-256 duplicate");
        return finish(copy.get());
    }
    std::string finishHex() override { return finish(hash_.get()); }

private:
    static std::string finish(BCRYPT_HASH_HANDLE hash) {
        UCHAR digest[kDigestSize];
        check(BCryptFinishHash(hash, digest, kDigestSize, 0), "SHA-256 final");
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        // High nibble first: byte 0xA5 gives "a5".
        for (UCHAR byte : digest) {
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
        return out;
    }

    // Declared first: the hash is destroyed before its provider is closed.
    win::UniqueHandle<AlgorithmTraits> algorithm_;
    win::UniqueHandle<HashTraits> hash_;
};

}  // namespace

// Every call builds a fresh provider and hash object, so the returned objects share nothing.
std::unique_ptr<Sha256> BCryptDigests::sha256() { return std::make_unique<CngSha256>(); }

}  // namespace zu
