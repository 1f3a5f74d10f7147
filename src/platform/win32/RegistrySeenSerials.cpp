/*
 * Keeps, per scope, the last accepted catalogue serial and its SHA-256 text as one registry string
 * value, "<serial> <sha256>", in the hive that the constructor picks once from the process
 * account. highest parses exactly what keep writes. Any value that is unreadable, of the wrong
 * type or malformed reads as no record, while keep throws ComError when the key or the value
 * cannot be written.
 */
#include "platform/win32/RegistrySeenSerials.h"

#include <string>

#include "common/ComError.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/UniqueHandle.h"

namespace zu {
namespace {

// The machine's hive is read and written in its 64-bit view, so that the 32-bit and the
// 64-bit program share one record; a user's hive is not redirected.
REGSAM viewOf(HKEY root) { return root == HKEY_LOCAL_MACHINE ? KEY_WOW64_64KEY : 0; }

}  // namespace

RegistrySeenSerials::RegistrySeenSerials() : root_(runsAsSystem() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER) {}

// Any failure to open or query the token answers false, so the store falls back to the current
// user's hive. The buffer holds a TOKEN_USER followed by room for the largest SID its pointer can
// refer to.
bool RegistrySeenSerials::runsAsSystem() {
    win::Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
    return IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid) != FALSE;
}

std::optional<SeenCatalogue> RegistrySeenSerials::highest(const std::string& scope) {
    win::UniqueKey key;
    if (RegOpenKeyExW(root_, kSeenSerialsKeyPath, 0, KEY_QUERY_VALUE | viewOf(root_), key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t data[128] = {};
    // One wchar_t is held back so that the last slot stays zero: at most 127 characters are read,
    // and a longer value fails and reads as no record.
    DWORD type = 0, size = sizeof data - sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), win::widen(scope).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // size is in bytes: "42 ab" stored with its terminator is 12 bytes, so 6 characters, and the
    // loop below strips the terminator to leave 5.
    std::wstring value(data, size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    const std::string text = win::narrow(value);
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0) return std::nullopt;
    SeenCatalogue seen;
    for (std::size_t i = 0; i < blank; ++i) {
        // At most 19 digits are taken, so the serial stays below 10^19 and fits in 64 bits without
        // overflow.
        if (text[i] < '0' || text[i] > '9' || i >= 19) return std::nullopt;
        seen.serial = seen.serial * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    seen.sha256 = text.substr(blank + 1);
    return seen;
}

void RegistrySeenSerials::keep(const std::string& scope, const SeenCatalogue& seen) {
    win::UniqueKey key;
    const LONG created = RegCreateKeyExW(root_, kSeenSerialsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_SET_VALUE | viewOf(root_), nullptr, key.put(), nullptr);
    if (created != ERROR_SUCCESS) throw ComError(hr::fromWin32(static_cast<std::uint32_t>(created)), "CatalogSerials key");
    const std::wstring text = win::widen(std::to_string(seen.serial) + " " + seen.sha256);
    const LONG set = RegSetValueExW(key.get(), win::widen(scope).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (set != ERROR_SUCCESS) throw ComError(hr::fromWin32(static_cast<std::uint32_t>(set)), "CatalogSerials value");
}

}  // namespace zu
