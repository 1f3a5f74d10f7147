/*
 * Implements the Installer interface over msi.dll's ANSI calls. The query calls take the caller's
 * capacity in characters, give back the length the installer wrote or needs, and return its status
 * code. installProduct and applyPatch run through logged: while keepMessages is on, the installer
 * log goes to a new temporary file for that one call, and the file is filtered into lastMessages
 * and then deleted. packageProductCode reads ProductCode through an SQL view of the package
 * database, and productVersion enlarges its buffer until the value fits.
 */
#include "platform/win32/MsiInstaller.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <algorithm>
#include <vector>

#include "platform/win32/ComSupport.h"
#include "platform/win32/UniqueHandle.h"

namespace zu {

namespace {
// A writable buffer of `chars` characters (at least one, so that a zero length is still
// a real buffer and the installer answers "more data" with the length it needs).
std::vector<char> charBuffer(std::uint32_t chars) { return std::vector<char>(chars ? chars : 1, '\0'); }

// Clamps to the buffer so that a length reported for "more data" never reads past it: with a
// 1-char buffer and a reported 12, the string holds 1 char.
std::string text(const std::vector<char>& buffer, DWORD length) {
    return std::string(buffer.data(), std::min<std::size_t>(length, buffer.size()));
}

// 0 is the empty MSIHANDLE, and UniqueHandle closes any other value with MsiCloseHandle.
struct MsiHandleTraits {
    using Handle = MSIHANDLE;
    static Handle invalid() noexcept { return 0; }
    static void close(Handle h) noexcept { MsiCloseHandle(h); }
};
using MsiHandle = win::UniqueHandle<MsiHandleTraits>;

// A string field of a record, however long.
std::optional<std::string> recordString(MSIHANDLE record, UINT field) {
    // The first call, with zero capacity, only probes. Its count excludes the terminator, so the
    // buffer is chars+1: a 38-char value gets 39.
    DWORD chars = 0;
    char probe[1] = {};
    UINT result = MsiRecordGetStringA(record, field, probe, &chars);
    if (result != ERROR_MORE_DATA && result != ERROR_SUCCESS) return std::nullopt;
    std::vector<char> value(chars + 1, '\0');
    // chars is read as capacity on input, so it is reset to the whole buffer before the second
    // call.
    chars = static_cast<DWORD>(value.size());
    if (MsiRecordGetStringA(record, field, value.data(), &chars) != ERROR_SUCCESS) return std::nullopt;
    return text(value, chars);
}
}  // namespace

int MsiInstaller::queryProductState(const std::string& productCode) {
    return MsiQueryProductStateA(productCode.c_str());
}

void MsiInstaller::setInternalUI(int level) { MsiSetInternalUI(static_cast<INSTALLUILEVEL>(level), nullptr); }

// The handle is written only on success, and the caller owns it and must pass it to closeHandle.
std::uint32_t MsiInstaller::openProduct(const std::string& productCode, InstallerHandle& handle) {
    MSIHANDLE product = 0;
    const UINT result = MsiOpenProductA(productCode.c_str(), &product);
    if (result == ERROR_SUCCESS) handle = static_cast<InstallerHandle>(product);
    return result;
}

// On ERROR_MORE_DATA, length comes back as the characters needed and buffer is left unchanged; it
// is replaced only on success.
std::uint32_t MsiInstaller::getProductProperty(InstallerHandle handle, const std::string& name, std::string& buffer,
                                               std::uint32_t& length) {
    std::vector<char> value = charBuffer(length);
    DWORD chars = length;
    const UINT result = MsiGetProductPropertyA(static_cast<MSIHANDLE>(handle), name.c_str(), value.data(), &chars);
    length = static_cast<std::uint32_t>(chars);
    if (result == ERROR_SUCCESS) buffer = text(value, chars);
    return result;
}

void MsiInstaller::closeHandle(InstallerHandle handle) { MsiCloseHandle(static_cast<MSIHANDLE>(handle)); }

// path is assigned for every returned state, from the buffer up to the reported length clamped to
// the buffer size.
int MsiInstaller::getComponentPath(const std::string& productCode, const std::string& componentCode,
                                   std::string& path, std::uint32_t& length) {
    std::vector<char> value = charBuffer(length);
    DWORD chars = length;
    const INSTALLSTATE state = MsiGetComponentPathA(productCode.c_str(), componentCode.c_str(), value.data(), &chars);
    length = static_cast<std::uint32_t>(chars);
    path = text(value, chars);
    return state;
}

namespace {

// At most 20 kept lines of 400 bytes each, read from the first 1 MiB of the log.
constexpr std::size_t kMaxKeptLines = 20;
constexpr std::size_t kMaxLineBytes = 400;
constexpr std::size_t kMaxLogBytes = 1024 * 1024;

// A log file of our own in the temporary folder; "" when none can be named.
std::string temporaryLogPath() {
    // 0 means GetTempPathA failed, and a result above MAX_PATH is the size it would need, which
    // does not fit here.
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n > MAX_PATH) return {};
    char path[MAX_PATH + 1] = {};
    // With 0 as the unique number, GetTempFileNameA creates an empty file under a new name
    // starting with "zum".
    if (!GetTempFileNameA(folder, "zum", 0, path)) return {};
    return path;
}

// Lines of an installer log that only tell the progress of the installation (its
// header, actions, properties, record dumps), not why it failed: an installer that writes
// every message whatever mode it was asked for (Wine's) adds them.
bool progressOnly(const std::string& line) {
    // rfind(start, 0) == 0 tests whether the line begins with the prefix.
    for (const char* start : {"=== ", "Action ", "Property(", "Message type:", "MSI (", "1: ", "Info "})
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// The lines of the installer's log that say what went wrong (errors, warnings, messages
// for the user: a launch condition's text), at most kMaxKeptLines of kMaxLineBytes.
std::vector<std::string> logLines(const std::string& path) {
    std::vector<std::string> lines;
    const win::Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return lines;
    std::string text(kMaxLogBytes, '\0');
    DWORD got = 0;
    // A single ReadFile of at most kMaxLogBytes; text beyond that is never examined.
    if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) return lines;
    text.resize(got);
    // A log the installer wrote in UTF-16 comes back in the narrow code page.
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE)
        text = win::narrow(reinterpret_cast<const wchar_t*>(text.data() + 2), (text.size() - 2) / 2);
    std::size_t start = 0;
    while (start < text.size() && lines.size() < kMaxKeptLines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
        if (!line.empty() && !progressOnly(line)) lines.push_back(line.substr(0, kMaxLineBytes));
        start = end + 1;
    }
    return lines;
}

}  // namespace

template <class Call>
std::uint32_t MsiInstaller::logged(Call call) {
    // Cleared before each call, so a call made without logging leaves no messages from an earlier
    // one.
    last_.clear();
    const std::string path = keep_ ? temporaryLogPath() : std::string();
    if (path.empty()) return call();
    MsiEnableLogA(INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_WARNING | INSTALLLOGMODE_USER,
                  path.c_str(), 0);
    const std::uint32_t code = call();
    // Logging is turned off before the file is read and deleted, so later installer calls in the
    // process do not write to it.
    MsiEnableLogA(0, nullptr, 0);
    last_ = logLines(path);
    DeleteFileA(path.c_str());
    return code;
}

std::uint32_t MsiInstaller::applyPatch(const std::string& patchPath, const std::string& commandLine) {
    return logged([&] { return MsiApplyPatchA(patchPath.c_str(), nullptr, INSTALLTYPE_DEFAULT, commandLine.c_str()); });
}

std::uint32_t MsiInstaller::installProduct(const std::string& packagePath, const std::string& commandLine) {
    return logged([&] { return MsiInstallProductA(packagePath.c_str(), commandLine.c_str()); });
}

std::optional<std::string> MsiInstaller::packageProductCode(const std::string& packagePath) {
    MsiHandle database, view, record;
    // The MSI API takes the read-only persist mode in place of an output path, hence the cast to
    // LPCSTR.
    if (MsiOpenDatabaseA(packagePath.c_str(), reinterpret_cast<LPCSTR>(MSIDBOPEN_READONLY), database.put()) != ERROR_SUCCESS) return std::nullopt;
    if (MsiDatabaseOpenViewA(database.get(), "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductCode'",
                             view.put()) != ERROR_SUCCESS ||
        MsiViewExecute(view.get(), 0) != ERROR_SUCCESS || MsiViewFetch(view.get(), record.put()) != ERROR_SUCCESS)
        return std::nullopt;
    // Field 1 is the Value column that the query selects.
    auto code = recordString(record.get(), 1);
    if (!code || code->empty()) return std::nullopt;
    return code;
}

std::optional<std::string> MsiInstaller::productVersion(const std::string& productCode) {
    // Starts at 64 chars. On ERROR_MORE_DATA, chars holds the needed length without the
    // terminator, so the buffer grows to chars+1 and the call is retried.
    std::vector<char> value(64, '\0');
    for (;;) {
        DWORD chars = static_cast<DWORD>(value.size());
        const UINT result = MsiGetProductInfoA(productCode.c_str(), "VersionString", value.data(), &chars);
        if (result == ERROR_SUCCESS) return text(value, chars);
        if (result != ERROR_MORE_DATA) return std::nullopt;
        value.assign(chars + 1, '\0');
    }
}

}  // namespace zu
