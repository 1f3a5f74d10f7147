// The Windows support log: switched by the registry value, kept under the LOCALAPPDATA it
// is given, moved aside once it would pass 1 MiB.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "common/Diagnostics.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/RegistryPolicyStore.h"
#include "platform/win32/Win32DiagnosticLog.h"
#include "support/SidePorts.h"

namespace zu {
namespace {

// The user's `Log` value for the scope; only that value is removed afterwards.
class UserLogValue {
public:
    UserLogValue(DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPolicyKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, L"Log", 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    ~UserLogValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPolicyKeyPath, L"Log"); }
    UserLogValue(const UserLogValue&) = delete;
    UserLogValue& operator=(const UserLogValue&) = delete;
};

// LOCALAPPDATA for the scope, restored afterwards.
class ScopedLocalAppData {
public:
    explicit ScopedLocalAppData(const std::string& folder) {
        wchar_t old[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", old, MAX_PATH);
        if (n > 0 && n < MAX_PATH) previous_ = std::wstring(old, n);
        SetEnvironmentVariableW(L"LOCALAPPDATA", win::widen(folder).c_str());
    }
    ~ScopedLocalAppData() { SetEnvironmentVariableW(L"LOCALAPPDATA", previous_ ? previous_->c_str() : nullptr); }
    ScopedLocalAppData(const ScopedLocalAppData&) = delete;
    ScopedLocalAppData& operator=(const ScopedLocalAppData&) = delete;

private:
    std::optional<std::wstring> previous_;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(Win32DiagnosticLogTest, TheUserValueSwitchesTheLogUnderTheGivenFolder) {
    test::TempFolder temp;
    const ScopedLocalAppData localAppData(temp.path());
    const std::string file = temp.path() + "\\Velmora\\ZeltoUpdate\\zeltoupdate.log";
    ASSERT_FALSE(diagnosticLogRequested()) << "a Log value is left in the registry";

    const DWORD one = 1, zero = 0, two = 2;
    const wchar_t text[] = L"1";
    const struct {
        const char* name;
        std::optional<DWORD> type;
        const void* data;
        DWORD bytes;
        bool on;
    } cases[] = {
        {"absent", std::nullopt, nullptr, 0, false},
        {"DWORD 0", REG_DWORD, &zero, sizeof zero, false},
        {"DWORD 2", REG_DWORD, &two, sizeof two, false},
        {"text \"1\"", REG_SZ, text, sizeof text, false},
        {"DWORD 1", REG_DWORD, &one, sizeof one, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<UserLogValue> value;
        if (c.type) value.emplace(*c.type, c.data, c.bytes);
        Win32DiagnosticLog log;
        EXPECT_EQ(log.enabled(), c.on);
        Diagnostics(&log).write(diag::http, "GET http://ana:segredo@srv/cat.asp?productName=Dic");
        log.append("written whatever the caller asked");  // an off log keeps nothing
        if (!c.on) {
            EXPECT_FALSE(exists(temp.path() + "\\Velmora"));
            continue;
        }
        EXPECT_EQ(win::narrow(log.path()), file);
        const std::string kept = contents(file);
        EXPECT_NE(kept.find("Z [http] GET http://srv/cat.asp?productName=Dic\r\n"), std::string::npos) << kept;
        EXPECT_EQ(kept.find("segredo"), std::string::npos);
        EXPECT_EQ(kept.substr(kept.size() - 35), "written whatever the caller asked\r\n");
    }
}

TEST(Win32DiagnosticLogTest, AFullFileMovesAsideBeforeTheLineThatWouldPassTheLimit) {
    test::TempFolder temp;
    const std::string file = temp.path() + "\\Velmora\\ZeltoUpdate\\zeltoupdate.log";
    const std::size_t line = std::string("0123456789\r\n").size();
    temp.writeFile("Velmora\\ZeltoUpdate\\zeltoupdate.log", std::string(kDiagnosticLogLimit - line, 'a'));
    temp.writeFile("Velmora\\ZeltoUpdate\\zeltoupdate.log.1", "an older log");
    Win32DiagnosticLog log(true, win::widen(temp.path()));

    log.append("0123456789");  // exactly at the limit: kept in the same file
    EXPECT_EQ(contents(file).size(), kDiagnosticLogLimit);
    EXPECT_EQ(contents(file + ".1"), "an older log");

    log.append("next");
    EXPECT_EQ(contents(file), "next\r\n");
    const std::string moved = contents(file + ".1");
    EXPECT_EQ(moved.size(), kDiagnosticLogLimit);
    EXPECT_EQ(moved.substr(moved.size() - line), "0123456789\r\n");
}

TEST(Win32DiagnosticLogTest, AReaderHoldingTheFileDoesNotStopTheLog) {
    test::TempFolder temp;
    Win32DiagnosticLog log(true, win::widen(temp.path()));
    log.append("first");
    const win::Handle reader(CreateFileW(log.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader.valid());
    log.append("second");
    EXPECT_EQ(contents(win::narrow(log.path())), "first\r\nsecond\r\n");
}

}  // namespace
}  // namespace zu
