// The registry adapter and the probes above it, against real Wine registry keys made here.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "inspect/InstalledVersion.h"
#include "common/PathTokens.h"
#include "inspect/RegistryLocation.h"
#include "inspect/RegistryProbes.h"
#include "platform/win32/Win32Registry.h"
#include "support/SidePorts.h"

namespace zu {
namespace {

// A key tree made for one test and deleted afterwards.
class ScratchKey {
public:
    ScratchKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {}
    // RegDeleteTreeA removes the key with everything written below it. Its result is ignored, so a
    // key that was never created is not an error.
    ~ScratchKey() { RegDeleteTreeA(root_, path_.c_str()); }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // Creates path_\name along with any missing keys above it. ASSERT_EQ here returns from this
    // member only, not from the calling test.
    void subkey(const std::string& name) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root_, (path_ + "\\" + name).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Writes into the key itself, creating it if needed. The byte count is passed through
    // unchanged, so a string can be stored without its zero.
    void value(const std::string& name, DWORD type, const void* data, DWORD bytes) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void text(const std::string& name, const std::string& data) const {
        // The count includes the zero: "D:\Data" is 7 characters and 8 bytes.
        value(name, REG_SZ, data.c_str(), static_cast<DWORD>(data.size() + 1));
    }
    const std::string& path() const { return path_; }

private:
    HKEY root_;
    std::string path_;
};

// The process id keeps concurrent runs apart: "ZuDic" in process 1234 becomes "ZuDic1234".
std::string uniqueName(const char* prefix) { return prefix + std::to_string(GetCurrentProcessId()); }

TEST(Win32RegistryTest, InstalledVersionFromRealSubkeys) {
    const std::string product = uniqueName("ZuDic");
    ScratchKey versions(HKEY_LOCAL_MACHINE, "Software\\Velmora\\" + product);
    // The expected 6.10 over 6.9 shows the fields compared as numbers, not as text; the
    // non-numeric Settings key is passed over.
    for (const char* name : {"5.0", "6.9", "6.10", "Settings"}) versions.subkey(name);
    Win32Registry registry;
    EXPECT_EQ(findInstalledVersion(registry, product), "6.10");

    // This name's first field is the highest, so it replaces 6.10.
    versions.subkey("7." + std::string(62, '1'));  // 64 characters: fits
    EXPECT_EQ(findInstalledVersion(registry, product), "7." + std::string(62, '1'));
    versions.subkey("8." + std::string(63, '1'));  // 65: the whole lookup fails
    // "0.0" is what a failed lookup reports, the same as for a product with no key at all.
    EXPECT_EQ(findInstalledVersion(registry, product), "0.0");
    EXPECT_EQ(findInstalledVersion(registry, uniqueName("ZuAbsent")), "0.0");
}

TEST(Win32RegistryTest, LocationsUnderBothRoots) {
    const std::string product = uniqueName("ZuLoc");
    ScratchKey machine(HKEY_LOCAL_MACHINE, "Software\\Velmora\\" + product);
    ScratchKey user(HKEY_CURRENT_USER, "Software\\" + product);
    // The stored value ends in two backslashes, and the read below expects both trimmed.
    machine.text("Folder", "C:\\Program Files\\Dic\\\\");
    const DWORD number = 7;
    // A non-string value is written to the user key before Path, and the read of Path is expected
    // to come back empty because of it.
    user.value("Count", REG_DWORD, &number, sizeof number);
    user.text("Path", "D:\\Data");
    // Created after user, so it is destroyed first; user's tree deletion would remove it anyway.
    ScratchKey userStrings(HKEY_CURRENT_USER, "Software\\" + product + "\\Strings");
    // Names in alphabetical order: Wine enumerates values sorted, Windows as added.
    userStrings.text("A_Fits", std::string(255, 'd'));
    // One character past A_Fits (256 plus the zero). A_Fits still reads whole, while C_After,
    // enumerated after this value, reads empty.
    userStrings.text("B_TooLong", std::string(256, 'd'));
    userStrings.text("C_After", "E:\\After");

    Win32Registry registry;
    // The first field matches the machine key's path, and the reads below expect $PRODUCT_REGPATH
    // to reach it.
    PathTokens tokens{"Software\\Velmora\\" + product, ""};
    const auto locale = test::makeSideLocale();
    auto read = [&](const std::string& location) { return readRegistryLocation(registry, tokens, *locale, location); };

    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\$PRODUCT_REGPATH\\Folder"), "C:\\Program Files\\Dic");
    // The same token under the user root names a key that was never made, so the read is empty.
    EXPECT_EQ(read("$HKEY_CURRENT_USER\\$PRODUCT_REGPATH\\Folder"), "");
    EXPECT_EQ(read("$HKEY_CURRENT_USER\\Software\\" + product + "\\Path"), "");  // the DWORD comes first
    EXPECT_EQ(read("$HKEY_CURRENT_USER\\Software\\" + product + "\\Strings\\A_Fits"), std::string(255, 'd'));
    EXPECT_EQ(read("$HKEY_CURRENT_USER\\Software\\" + product + "\\Strings\\C_After"), "");  // stopped by TooLong
}

// A key made in one view of the registry (KEY_WOW64_32KEY or KEY_WOW64_64KEY) and
// deleted from that view afterwards.
class ViewKey {
public:
    // The view is kept so that creation and deletion address the same one of the two registry
    // views.
    ViewKey(HKEY root, std::string path, REGSAM view) : root_(root), path_(std::move(path)), view_(view) {}
    ~ViewKey() {
        HKEY key = nullptr;
        // RegDeleteTreeA takes no view flag, so the subtree is deleted through a handle opened in
        // this view. RegDeleteKeyExA then removes the key itself in the same view.
        if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_ALL_ACCESS | view_, &key) == ERROR_SUCCESS) {
            RegDeleteTreeA(key, nullptr);
            RegCloseKey(key);
        }
        RegDeleteKeyExA(root_, path_.c_str(), view_, 0);
    }
    ViewKey(const ViewKey&) = delete;
    ViewKey& operator=(const ViewKey&) = delete;

    void text(const std::string& subkey, const std::string& name, const std::string& data) const {
        HKEY key = nullptr;
        // An empty subkey writes into the key itself.
        const std::string path = subkey.empty() ? path_ : path_ + "\\" + subkey;
        ASSERT_EQ(RegCreateKeyExA(root_, path.c_str(), 0, nullptr, 0, KEY_WRITE | view_, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // An empty name only creates the key, as for version subkeys such as "5.0".
        if (!name.empty()) {
            EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                     static_cast<DWORD>(data.size() + 1)),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }

private:
    HKEY root_;
    std::string path_;
    REGSAM view_;
};

#ifdef _WIN64
// The 64-bit module sees the machine as the 32-bit one does: the 32-bit view first, the
// 64-bit view for keys only it has.
TEST(Win32RegistryTest, ThirtyTwoBitViewComesFirst) {
    const std::string both = "Software\\Velmora\\" + uniqueName("ZuBoth");
    const std::string only64 = "Software\\Velmora\\" + uniqueName("ZuOnly64");
    ViewKey both32(HKEY_LOCAL_MACHINE, both, KEY_WOW64_32KEY);
    ViewKey both64(HKEY_LOCAL_MACHINE, both, KEY_WOW64_64KEY);
    ViewKey only(HKEY_LOCAL_MACHINE, only64, KEY_WOW64_64KEY);
    both32.text("5.0", "", "");
    both32.text("", "Folder", "C:\\Dic32");
    both64.text("6.0", "", "");
    both64.text("", "Folder", "C:\\Dic64");
    only.text("7.0", "Folder", "C:\\Dic7");

    HKEY probe = nullptr;
    // "6.0" exists only in the 64-bit view. If the 32-bit view can open it, the views are not kept
    // apart and the test cannot tell them apart.
    const bool viewsDiffer = RegOpenKeyExA(HKEY_LOCAL_MACHINE, (both + "\\6.0").c_str(), 0, KEY_READ | KEY_WOW64_32KEY,
                                           &probe) != ERROR_SUCCESS;
    if (probe) RegCloseKey(probe);
    if (!viewsDiffer) GTEST_SKIP() << "this registry does not keep two views";

    Win32Registry registry;
    const auto locale = test::makeSideLocale();
    PathTokens tokens;
    // substr(17) drops "Software\Velmora\" (8 + 1 + 7 + 1 characters), leaving the product name.
    EXPECT_EQ(findInstalledVersion(registry, both.substr(17)), "5.0");
    EXPECT_EQ(readRegistryLocation(registry, tokens, *locale, "$HKEY_LOCAL_MACHINE\\" + both + "\\Folder"), "C:\\Dic32");
    // This key exists only in the 64-bit view, so finding 7.0 shows the 64-bit view is searched
    // when the 32-bit one lacks the key.
    EXPECT_EQ(findInstalledVersion(registry, only64.substr(17)), "7.0");
    EXPECT_EQ(readRegistryLocation(registry, tokens, *locale, "$HKEY_LOCAL_MACHINE\\" + only64 + "\\7.0\\Folder"),
              "C:\\Dic7");
}
#endif

TEST(Win32RegistryTest, EnumerationReportsNamesTypesAndData) {
    const std::string path = "Software\\" + uniqueName("ZuEnum");
    ScratchKey key(HKEY_CURRENT_USER, path);
    key.text("Name", "value");
    const char raw[3] = {'a', 'b', 'c'};  // a string stored without its zero
    // Only 3 bytes are stored, with no zero after them.
    key.value("Raw", REG_SZ, raw, 3);
    key.subkey("Child");

    Win32Registry registry;
    auto open = registry.open(RegistryRoot::CurrentUser, path);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->subkeyCount(), 1u);
    // The second argument counts the name's zero, as the check below shows.
    EXPECT_EQ(open->subkeyName(0, 65), "Child");
    EXPECT_EQ(open->subkeyName(0, 5), std::nullopt);  // "Child" and its zero need 6
    // An index past the last subkey gives no name rather than an error.
    EXPECT_EQ(open->subkeyName(1, 65), std::nullopt);
    std::map<std::string, std::string> values;
    // Values are read by index until the first miss. The map makes the check independent of
    // enumeration order, which differs between Wine and Windows.
    for (std::uint32_t i = 0;; ++i) {
        auto v = open->value(i, 256, 256);
        if (!v) break;
        EXPECT_EQ(v->type, regSz);
        values[v->name] = v->data;
    }
    // "Raw" reads back as exactly "abc", with nothing after it, although it was stored without a
    // zero.
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"Name", "value"}, {"Raw", "abc"}}));
    // Opening a missing key yields something that tests false instead of throwing.
    EXPECT_FALSE(registry.open(RegistryRoot::CurrentUser, path + "\\Absent"));
}

}  // namespace
}  // namespace zu
