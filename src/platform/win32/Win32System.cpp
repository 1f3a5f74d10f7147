/*
 * Adapters that each wrap one Win32 or C runtime service: ANSI character tests and conversions,
 * local-time conversion, the per-user application-data folder, UUID strings and string-table
 * lookups. They share no state and need no call order beyond the module handle given to
 * ResourceStrings.
 */
#include "platform/win32/Win32System.h"

#include <rpc.h>
#include <shlobj.h>

#include <ctime>

#include "platform/win32/ComSupport.h"

namespace zu {

bool AnsiLocale::isLeadByte(unsigned char byte) const { return IsDBCSLeadByte(byte) != 0; }

std::string AnsiLocale::toLower(std::string_view text) const {
    std::string out(text);
    if (!out.empty()) CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

namespace {

struct CharsetCodePage {
    std::string_view charset;
    UINT codePage;
};
// ISO-8859-1 is read as windows-1252, as browsers read it.
constexpr CharsetCodePage kCodePages[] = {
    {"utf-8", CP_UTF8},        {"iso-8859-1", 1252}, {"iso8859-1", 1252},   {"latin1", 1252},
    {"l1", 1252},              {"windows-1252", 1252}, {"cp1252", 1252},    {"x-cp1252", 1252},
    {"us-ascii", 1252},        {"iso-8859-15", 28605}, {"iso-8859-2", 28592}, {"windows-1250", 1250},
};

// Each pair of bytes becomes one UTF-16 code unit, so an odd trailing byte is dropped; for
// example, bytes 41 00 read little-endian give L'A', and read big-endian give U+4100.
std::wstring fromUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring out(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
        out[i] = static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    return out;
}

}  // namespace

std::string AnsiLocale::decodeText(std::string_view bytes, std::string_view charset) const {
    std::wstring wide;
    // Plain "utf-16" is read as little-endian, since only "utf-16be" selects big-endian.
    if (charset == "utf-16le" || charset == "utf-16" || charset == "utf-16be") {
        wide = fromUtf16(bytes, charset == "utf-16be");
    } else {
        // A charset missing from the table, including an empty one, is decoded as UTF-8.
        UINT codePage = CP_UTF8;
        for (const CharsetCodePage& row : kCodePages)
            if (row.charset == charset) codePage = row.codePage;
        wide = win::widen(std::string(bytes), codePage);
    }
    return win::narrow(wide);
}

std::string AnsiLocale::toUtf8(std::string_view text) const {
    // The text is widened with win::widen's default code page and then narrowed to UTF-8.
    return win::narrow(win::widen(std::string(text)), CP_UTF8);
}

std::optional<std::int64_t> CrtClock::toInstant(const CivilTime& t) const {
    std::optional<std::tm> tm = toBrokenDownTime(t);
    if (!tm) return std::nullopt;
    const __time64_t result = _mktime64(&*tm);
    // A time that _mktime64 cannot represent comes back as -1 and is reported as no instant.
    if (result == -1) return std::nullopt;
    return static_cast<std::int64_t>(result);
}

std::string ShellFolders::appDataFolder() {
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list))) return {};
    char buffer[MAX_PATH] = {};
    SHGetPathFromIDListA(list, buffer);  // its own result is not needed: an empty buffer means no folder
    win::ComPtr<IMalloc> malloc;
    if (SUCCEEDED(SHGetMalloc(malloc.put()))) malloc->Free(list);
    return buffer;
}

std::string RpcUuidSource::newUuid() {
    UUID uuid;
    UuidCreate(&uuid);
    RPC_CSTR text = nullptr;
    // A failed conversion or a null string is reported as out of memory, and nothing is left to
    // free.
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text) throw ComError(hr::outOfMemory, "UuidToString failed");
    std::string out(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    return out;
}

std::string ResourceStrings::load(int id) const {
    char buffer[2048];
    // LoadStringA counts characters without the terminator and returns 0 for a missing id, which
    // yields an empty string; longer strings are cut to 2047 characters.
    const int n = LoadStringA(module_, static_cast<UINT>(id), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace zu
