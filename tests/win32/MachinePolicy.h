/*
 * A test's writes to the machine trust policy key under HKEY_LOCAL_MACHINE, in either the 32-bit
 * or the 64-bit registry view. Each writer takes the view as a REGSAM flag and creates the key, or
 * its Pins subkey, before setting one value. The constructor and destructor both call clear(), so
 * a test starts from no policy and leaves none behind. clear() is static so a test can also empty
 * both views partway through.
 */
#pragma once
// The machine's trust policy (HKLM\Software\Velmora\ZeltoUpdate) written by a test: the key
// is removed from both registry views when the object is made and again when it goes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/RegistryPolicyStore.h"

namespace zu::win::test {

class MachinePolicy {
public:
    MachinePolicy() { clear(); }
    ~MachinePolicy() { clear(); }
    MachinePolicy(const MachinePolicy&) = delete;
    MachinePolicy& operator=(const MachinePolicy&) = delete;

    // On failure ASSERT_EQ returns from this helper only, not from the calling test; the key is
    // then never opened, so nothing is closed.
    void set(REGSAM view, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, 0, nullptr, 0,
                                                 KEY_SET_VALUE | view, nullptr, &key, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
        RegCloseKey(key);
    }
    void setList(REGSAM view, const wchar_t* name, const std::vector<std::wstring>& entries) {
        std::wstring data;
        // Each entry gets its own terminator, and a final one ends the multi-string: {L"a", L"b"}
        // becomes "a\0b\0\0", 5 wchar_t or 10 bytes.
        for (const std::wstring& entry : entries) data += entry + L'\0';
        data += L'\0';
        set(view, name, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }
    void setFlag(REGSAM view, const wchar_t* name, DWORD value) { set(view, name, REG_DWORD, &value, sizeof value); }
    // The size counts the terminating null: L"late" is stored as 5 wchar_t, 10 bytes.
    void setText(REGSAM view, const wchar_t* name, const std::wstring& text) {
        set(view, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // Pins\<product> = prefix.
    void setPin(REGSAM view, const wchar_t* product, const std::wstring& prefix) {
        HKEY key = nullptr;
        // RegCreateKeyExW also creates the policy key itself if it is absent.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, pinsPath().c_str(), 0, nullptr, 0,
                                                 KEY_SET_VALUE | view, nullptr, &key, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, product, 0, REG_SZ, reinterpret_cast<const BYTE*>(prefix.c_str()),
                                                static_cast<DWORD>((prefix.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
    }

    // Pins is deleted before its parent because RegDeleteKeyExW does not delete a key that still
    // has subkeys. Results are ignored, since either key may already be absent.
    static void clear() {
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, pinsPath().c_str(), view, 0);
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, view, 0);
        }
    }

private:
    static std::wstring pinsPath() { return std::wstring(kPolicyKeyPath) + L"\\Pins"; }
};

}  // namespace zu::win::test
