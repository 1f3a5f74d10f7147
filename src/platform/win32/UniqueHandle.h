#pragma once
// One owner type per handle kind. UniqueHandle<Traits> holds a handle of Traits::Handle
// and closes it with Traits::close unless it is empty: equal to Traits::invalid(), or
// refused by Traits::empty(h) for kinds that have two "no handle" values. Move-only.
//
// The kinds of the Windows core live here; kinds that need their own API headers
// (WinINet, the installer, CNG) are declared beside their users.
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace zu::win {

template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle h) noexcept : h_(h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        reset(o.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return h_; }
    bool valid() const noexcept { return !isEmpty(h_); }
    explicit operator bool() const noexcept { return valid(); }

    // Where an API writes the handle it opens; what was owned before is closed first.
    Handle* put() noexcept {
        reset();
        return &h_;
    }
    // Gives the handle up without closing it.
    Handle release() noexcept { return std::exchange(h_, Traits::invalid()); }
    void reset(Handle h = Traits::invalid()) noexcept {
        const Handle old = std::exchange(h_, h);
        if (!isEmpty(old)) Traits::close(old);
    }

private:
    static bool isEmpty(Handle h) noexcept {
        if constexpr (requires { Traits::empty(h); })
            return Traits::empty(h);
        else
            return h == Traits::invalid();
    }

    Handle h_ = Traits::invalid();
};

struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { RegCloseKey(h); }
};
using UniqueKey = UniqueHandle<RegistryKeyTraits>;

struct FindTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Handle h) noexcept { FindClose(h); }
};
using UniqueFind = UniqueHandle<FindTraits>;

// Kernel objects: files, mappings, tokens. Creation calls answer failure with either
// null or INVALID_HANDLE_VALUE; both are empty.
struct KernelTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static bool empty(Handle h) noexcept { return h == nullptr || h == INVALID_HANDLE_VALUE; }
    static void close(Handle h) noexcept { CloseHandle(h); }
};
using Handle = UniqueHandle<KernelTraits>;

// Memory the COM allocator handed out (a known folder's path, for one).
template <class T>
struct CoTaskMemTraits {
    using Handle = T*;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle h) noexcept { CoTaskMemFree(h); }
};
template <class T>
using UniqueCoTaskMem = UniqueHandle<CoTaskMemTraits<T>>;

}  // namespace zu::win
