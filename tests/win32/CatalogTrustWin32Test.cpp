// The Win32 side of signed catalogues: the machine's catalogue values as the registry
// holds them, and the hive the serials are kept in.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/RegistrySeenSerials.h"
#include "win32/MachinePolicy.h"

namespace zu::win {
namespace {

TEST(CatalogTrustWin32, CatalogValuesAreReadSoThatNoViewWeakensTheMachine) {
    test::MachinePolicy policy;
    RegistryPolicyStore store;
    TrustSettings read = store.read();
    EXPECT_FALSE(read.catalogKeys);
    EXPECT_EQ(read.catalogKeysNeeded, 1u);
    EXPECT_FALSE(read.allowUnauthenticatedUpdates);

    policy.setList(KEY_WOW64_32KEY, L"CatalogKeys", {L" MFkwEw== ", L"", L"MFkwEx=="});
    policy.setList(KEY_WOW64_64KEY, L"CatalogKeys", {L"stale"});
    policy.setFlag(KEY_WOW64_32KEY, L"CatalogKeysNeeded", 1);
    policy.setFlag(KEY_WOW64_64KEY, L"CatalogKeysNeeded", 2);
    policy.setFlag(KEY_WOW64_64KEY, L"AllowUnauthenticatedUpdates", 1);
    read = store.read();
    EXPECT_EQ(read.catalogKeys, (std::vector<std::string>{"MFkwEw==", "MFkwEx=="}));
    EXPECT_EQ(read.catalogKeysNeeded, 2u);
    EXPECT_TRUE(read.allowUnauthenticatedUpdates);

    // A count of another type asks more than any list holds; a relaxation of another type
    // does not hold.
    const wchar_t one[] = L"1";
    policy.set(KEY_WOW64_32KEY, L"CatalogKeysNeeded", REG_SZ, one, sizeof one);
    policy.set(KEY_WOW64_64KEY, L"AllowUnauthenticatedUpdates", REG_SZ, one, sizeof one);
    read = store.read();
    EXPECT_EQ(read.catalogKeysNeeded, 0xFFFFFFFFu);
    EXPECT_FALSE(read.allowUnauthenticatedUpdates);
}

TEST(CatalogTrustWin32, SerialsAreKeptInTheHiveOfTheProcesssAccount) {
    // Wine runs every process as the user: the user's hive.
    EXPECT_FALSE(RegistrySeenSerials::runsAsSystem());
    EXPECT_EQ(RegistrySeenSerials().root(), HKEY_CURRENT_USER);

    // The system account's store, the machine's 64-bit view, read as it was written.
    RegistrySeenSerials machine(HKEY_LOCAL_MACHINE);
    machine.keep("products", {12, std::string(64, 'c')});
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSeenSerialsKeyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key));
    wchar_t data[128] = {};
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"products", nullptr, &type, reinterpret_cast<BYTE*>(data), &size));
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(data), L"12 " + std::wstring(64, L'c'));
    EXPECT_EQ(machine.highest("products"), (SeenCatalogue{12, std::string(64, 'c')}));

    // A value that is not "serial hash" is no serial.
    const wchar_t junk[] = L"douze";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSeenSerialsKeyPath, 0, nullptr, 0,
                                             KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr));
    RegSetValueExW(key, L"products", 0, REG_SZ, reinterpret_cast<const BYTE*>(junk), sizeof junk);
    RegCloseKey(key);
    EXPECT_FALSE(machine.highest("products"));
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSeenSerialsKeyPath, KEY_WOW64_64KEY, 0);
}

}  // namespace
}  // namespace zu::win
