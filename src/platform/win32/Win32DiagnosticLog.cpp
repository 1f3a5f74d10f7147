/*
 * Decides once, at construction, whether the support log is kept and where, then appends one line
 * per call. The constructors chain so that the folder is looked up only when the switch is on.
 * append makes the folders, rotates the file when the line would take it past the limit, then
 * writes, and drops the line on any failure.
 */
#include "platform/win32/Win32DiagnosticLog.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/win32/ComSupport.h"
#include "platform/win32/RegistryPolicyStore.h"
#include "platform/win32/UniqueHandle.h"

namespace zu {
namespace {

bool logValueIsOne(HKEY root, REGSAM view) {
    win::UniqueKey key;
    if (RegOpenKeyExW(root, kPolicyKeyPath, 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS) {
        key.release();  // a failed open leaves nothing to close
        return false;
    }
    // RRF_RT_REG_DWORD refuses a value of any other type, so a string "1" leaves the log off.
    DWORD value = 0, size = sizeof value;
    return RegGetValueW(key.get(), nullptr, L"Log", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
           value == 1;
}

}  // namespace

bool diagnosticLogRequested() {
    // The machine hive's two views are tried before the user's hive, and the first value of 1
    // stops the search.
    return logValueIsOne(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY) || logValueIsOne(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY) ||
           logValueIsOne(HKEY_CURRENT_USER, 0);
}

std::wstring localAppDataFolder() {
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (length > 1) {
        std::wstring folder(length, L'\0');
        // The first call counts the terminator and the second does not. A 24-character path gives
        // 25, then 24, and the resize drops the trailing zero. If the variable is gone by then, 0
        // empties the string and the known folder is asked instead.
        folder.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), length));
        if (!folder.empty()) return folder;
    }
    win::UniqueCoTaskMem<wchar_t> known;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, known.put()) != S_OK || !known) return {};
    return known.get();
}

Win32DiagnosticLog::Win32DiagnosticLog() : Win32DiagnosticLog(diagnosticLogRequested()) {}

// The folder is looked up only for a log that is kept.
Win32DiagnosticLog::Win32DiagnosticLog(bool on) : Win32DiagnosticLog(on, on ? localAppDataFolder() : std::wstring()) {}

Win32DiagnosticLog::Win32DiagnosticLog(bool on, const std::wstring& localAppData) : on_(on && !localAppData.empty()) {
    if (!on_) return;
    vendorFolder_ = localAppData + L"\\Velmora";
    folder_ = vendorFolder_ + L"\\ZeltoUpdate";
    path_ = folder_ + L"\\zeltoupdate.log";
}

std::int64_t Win32DiagnosticLog::utcMillis() const {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - 116444736000000000LL) / 10000;  // 100 ns since 1601 to ms since 1970
}

void Win32DiagnosticLog::rotateBefore(std::uint64_t incoming) const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return;
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // An empty file is never moved, even for a line above the limit. With 1,048,500 bytes on disk,
    // a 100-byte line makes 1,048,600, which is more than 1,048,576, so the file moves first.
    if (size == 0 || size + incoming <= kDiagnosticLogLimit) return;
    MoveFileExW(path_.c_str(), (path_ + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The log must never disturb the control: a folder, a rotation or a write that fails
// loses this line and nothing else, so every failure below is left unreported on purpose.
void Win32DiagnosticLog::append(const std::string& line) {
    if (!on_) return;
    // Each call makes one folder level; a folder that already exists fails harmlessly.
    CreateDirectoryW(vendorFolder_.c_str(), nullptr);
    CreateDirectoryW(folder_.c_str(), nullptr);
    const std::string text = line + "\r\n";
    rotateBefore(text.size());
    const win::Handle file(CreateFileW(path_.c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace zu
