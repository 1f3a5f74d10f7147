#pragma once
// Owner types of the CNG (bcrypt.dll) handles, and its failures as the core's error.
#include <windows.h>
#include <bcrypt.h>

#include "common/ComError.h"
#include "platform/win32/UniqueHandle.h"

namespace zu::win {

struct CngAlgorithmTraits {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { BCryptCloseAlgorithmProvider(h, 0); }
};
struct CngHashTraits {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { BCryptDestroyHash(h); }
};
struct CngKeyTraits {
    using Handle = BCRYPT_KEY_HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { BCryptDestroyKey(h); }
};
using CngAlgorithm = UniqueHandle<CngAlgorithmTraits>;
using CngHash = UniqueHandle<CngHashTraits>;
using CngKey = UniqueHandle<CngKeyTraits>;

// NTSTATUS failures are carried as HRESULTs with the facility-NT bit.
inline HResult cngCode(NTSTATUS status) { return static_cast<HResult>(status) | 0x10000000u; }
inline void cngCheck(NTSTATUS status, const char* what) {
    if (status < 0) throw ComError(cngCode(status), what);
}

}  // namespace zu::win
