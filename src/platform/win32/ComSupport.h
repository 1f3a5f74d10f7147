/*
 * Owners that free COM and OLE Automation resources on scope exit, plus text conversions at the
 * platform boundary. ComPtr holds one reference per owner, while Bstr and Variant free their
 * system allocations. check and throwLastError turn failures into ComError. ComApartment pairs
 * apartment initialisation with its undoing and must die on the thread that built it.
 */
#pragma once
// Small RAII helpers for COM (kernel handles: UniqueHandle.h), and the narrow/wide text conversions
// of the platform boundary (narrow text is in the thread's ANSI code page unless a code
// page is named).
#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <string>
#include <utility>

#include "common/ComError.h"
#include "platform/win32/UniqueHandle.h"

namespace zu::win {

// Owning interface pointer (AddRef/Release).
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // With addRef false it adopts a reference the caller already owns instead of taking another.
    explicit ComPtr(T* p, bool addRef = true) : p_(p) {
        if (p_ && addRef) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Taking the argument by value serves as both copy and move assignment. The old pointer is
    // released when o is destroyed, and self-assignment works.
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        // The member is cleared first, so the object never holds a released pointer.
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    T* detach() { return std::exchange(p_, nullptr); }

    template <class U>
    ComPtr<U> as(REFIID iid) const {
        ComPtr<U> out;
        if (p_) p_->QueryInterface(iid, out.putVoid());
        return out;
    }

private:
    T* p_ = nullptr;
};

// Owning BSTR.
class Bstr {
public:
    Bstr() = default;
    // The explicit length keeps embedded NULs; an allocation failure leaves s_ null.
    explicit Bstr(const std::wstring& s) : s_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    ~Bstr() { SysFreeString(s_); }
    BSTR get() const { return s_; }
    BSTR* put() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR detach() { return std::exchange(s_, nullptr); }
    // The length comes from SysStringLen, not a terminator, so embedded NULs survive.
    std::wstring str() const { return s_ ? std::wstring(s_, SysStringLen(s_)) : std::wstring(); }

private:
    BSTR s_ = nullptr;
};

// Owning VARIANT.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v_); }
    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    // Clears first, so a callee writing a new value does not leak the old one.
    VARIANT* put() {
        VariantClear(&v_);
        return &v_;
    }

    // The "optional argument not given" value (VT_ERROR, DISP_E_PARAMNOTFOUND).
    static Variant missing() {
        Variant v;
        v.v_.vt = VT_ERROR;
        v.v_.scode = DISP_E_PARAMNOTFOUND;
        return v;
    }
    static Variant fromBool(bool b) {
        Variant v;
        v.v_.vt = VT_BOOL;
        v.v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static Variant fromBstr(const std::wstring& s) {
        Variant v;
        v.v_.vt = VT_BSTR;
        v.v_.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return v;
    }
    // The factories need this move, as copying is deleted. The source is marked VT_EMPTY so only
    // one owner clears the payload.
    Variant(Variant&& o) noexcept : v_(o.v_) { o.v_.vt = VT_EMPTY; }

private:
    VARIANT v_;
};

// Throws ComError when `hr` is a failure.
inline void check(HRESULT hr, const char* what = "") {
    if (FAILED(hr)) throw ComError(static_cast<HResult>(hr), what);
}

// Throws ComError carrying GetLastError() as an HRESULT.
[[noreturn]] inline void throwLastError(const char* what) {
    // GetLastError is read before anything else can overwrite it.
    throw ComError(hr::fromWin32(GetLastError()), what);
}

// Narrow (thread ANSI code page) <-> wide conversions.
inline std::wstring widen(const std::string& s, UINT codePage = CP_THREAD_ACP) {
    if (s.empty()) return {};
    // The first call measures and the second fills; for example, the two UTF-8 bytes of é measure
    // as 1 unit.
    const int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}
inline std::string narrow(const wchar_t* s, std::size_t len, UINT codePage = CP_THREAD_ACP) {
    if (!s || len == 0) return {};
    // No flags are passed, so characters the code page cannot hold are replaced by its default
    // character.
    const int n = WideCharToMultiByte(codePage, 0, s, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, s, static_cast<int>(len), out.data(), n, nullptr, nullptr);
    return out;
}
inline std::string narrow(const std::wstring& s, UINT codePage = CP_THREAD_ACP) {
    return narrow(s.data(), s.size(), codePage);
}
inline std::string narrow(BSTR s) { return narrow(s, s ? SysStringLen(s) : 0); }

// CoInitialize/CoUninitialize for the current thread (apartment threaded).
class ComApartment {
public:
    // S_FALSE (already initialised on this thread) counts as success and is balanced too. A
    // failure such as a different threading mode is never uninitialised.
    ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT hr_;
};

}  // namespace zu::win
