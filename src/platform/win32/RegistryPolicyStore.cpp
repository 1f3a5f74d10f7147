#include "platform/win32/RegistryPolicyStore.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/ComSupport.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WebText.h"

namespace zu {

namespace {

using win::asciiAddress;

class PolicyKey {
public:
    explicit PolicyKey(REGSAM view, const std::wstring& path = kPolicyKeyPath, HKEY root = HKEY_LOCAL_MACHINE) {
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, key_.put()) != ERROR_SUCCESS) key_.release();
    }

    // The value's type and bytes; nothing when the key or the value is absent.
    std::optional<std::pair<DWORD, std::vector<BYTE>>> value(const wchar_t* name) const {
        if (!key_) return std::nullopt;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key_.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key_.get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
        data.resize(size);
        return std::make_pair(type, std::move(data));
    }

private:
    win::UniqueKey key_;
};

std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The strings of a REG_MULTI_SZ (or of a lone REG_SZ), blanks around each dropped, empty
// ones skipped; an empty list for a value of any other type.
std::optional<std::vector<std::wstring>> readList(const PolicyKey& key, const wchar_t* name) {
    const auto value = key.value(name);
    if (!value) return std::nullopt;
    std::vector<std::wstring> entries;
    const auto& [type, data] = *value;
    if (type != REG_MULTI_SZ && type != REG_SZ) return entries;
    const std::wstring all(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find(L'\0', start);
        if (end == std::wstring::npos) end = all.size();
        if (std::wstring entry = trimmed(all.substr(start, end - start)); !entry.empty()) entries.push_back(entry);
        if (type == REG_SZ) break;
        start = end + 1;
    }
    return entries;
}

// A REG_SZ's text (up to its first terminator); nothing for an absent value or another type.
std::optional<std::wstring> readText(const PolicyKey& key, const wchar_t* name) {
    const auto value = key.value(name);
    if (!value || value->first != REG_SZ) return std::nullopt;
    const auto& data = value->second;
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

std::optional<bool> readFlag(const PolicyKey& key, const wchar_t* name) {
    const auto value = key.value(name);
    if (!value) return std::nullopt;
    const auto& [type, data] = *value;
    if ((type != REG_DWORD && type != REG_QWORD) || data.empty()) return true;
    for (BYTE b : data)
        if (b != 0) return true;
    return false;
}

// A count: its number; a value of another type never weakens the machine (the most any
// list could ask).
std::optional<std::uint32_t> readCount(const PolicyKey& key, const wchar_t* name) {
    const auto value = key.value(name);
    if (!value) return std::nullopt;
    const auto& [type, data] = *value;
    if (type != REG_DWORD || data.size() != sizeof(DWORD)) return UINT32_MAX;
    DWORD n = 0;
    std::memcpy(&n, data.data(), sizeof n);
    return n;
}

// A relaxation holds only when set as a non-zero REG_DWORD.
bool readRelaxation(const PolicyKey& key, const wchar_t* name) {
    const auto value = key.value(name);
    if (!value || value->first != REG_DWORD || value->second.size() != sizeof(DWORD)) return false;
    DWORD n = 0;
    std::memcpy(&n, value->second.data(), sizeof n);
    return n != 0;
}

struct ViewSettings {
    std::optional<std::vector<std::wstring>> origins, publishers, catalogKeys;
    std::optional<bool> requireHashes, requireSigned;
    std::optional<std::uint32_t> keysNeeded;
    bool allowUnauthenticated = false;
};

ViewSettings readView(REGSAM view) {
    const PolicyKey key(view);
    return {readList(key, L"AllowedOrigins"),     readList(key, L"TrustedPublishers"),
            readList(key, L"CatalogKeys"),        readFlag(key, L"RequireHashes"),
            readFlag(key, L"RequireSignedPackages"), readCount(key, L"CatalogKeysNeeded"),
            readRelaxation(key, L"AllowUnauthenticatedUpdates")};
}

template <class T>
std::optional<T> firstOf(const std::optional<T>& a, const std::optional<T>& b) {
    return a ? a : b;
}

template <class Convert>
std::optional<std::vector<std::string>> converted(const std::optional<std::vector<std::wstring>>& list,
                                                  Convert convert) {
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    for (const std::wstring& entry : *list) out.push_back(convert(entry));
    return out;
}

constexpr REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
constexpr wchar_t kInstallId[] = L"InstallId";

// A text value from the first view that holds it, not empty.
std::optional<std::wstring> firstText(const std::wstring& path, const wchar_t* name) {
    for (REGSAM view : kViews)
        if (auto text = readText(PolicyKey(view, path), name); text && !text->empty()) return text;
    return std::nullopt;
}

// The user's id, made with a new GUID when absent; what the key holds afterwards (another
// process may have made it at the same moment), or nothing when it cannot be made.
std::optional<std::wstring> userInstallId() {
    if (auto id = readText(PolicyKey(0, kPolicyKeyPath, HKEY_CURRENT_USER), kInstallId); id && !id->empty()) return id;
    win::UniqueKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPolicyKeyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    GUID guid{};
    wchar_t text[40] = {};
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 40) == 0) return std::nullopt;
    const auto bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.get(), kInstallId, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) != ERROR_SUCCESS)
        return std::nullopt;
    auto id = readText(PolicyKey(0, kPolicyKeyPath, HKEY_CURRENT_USER), kInstallId);
    if (!id || id->empty()) return std::nullopt;
    return id;
}

}  // namespace

std::optional<std::string> RegistryPolicyStore::installId() {
    auto id = firstText(kPolicyKeyPath, kInstallId);
    if (!id) id = userInstallId();
    if (!id) return std::nullopt;
    return win::narrow(*id);
}

RolloutPolicy RegistryPolicyStore::rolloutPolicy(const std::string& productName) {
    RolloutPolicy policy;
    std::optional<std::vector<std::wstring>> channels;
    for (REGSAM view : kViews)
        if ((channels = readList(PolicyKey(view), L"Channels"))) break;
    policy.channels = converted(channels, [](const std::wstring& s) { return win::narrow(s); }).value_or(std::vector<std::string>{});
    policy.ring = win::narrow(firstText(kPolicyKeyPath, L"UpdateRing").value_or(L""));
    const std::wstring pins = std::wstring(kPolicyKeyPath) + L"\\Pins";
    policy.pin = win::narrow(firstText(pins, win::widen(productName).c_str()).value_or(L""));
    return policy;
}

TrustSettings RegistryPolicyStore::read() {
    const ViewSettings view32 = readView(KEY_WOW64_32KEY);
    const ViewSettings view64 = readView(KEY_WOW64_64KEY);
    TrustSettings settings;
    // Origins are addresses (ASCII on the wire); publishers are names in the system's text.
    settings.allowedOrigins = converted(firstOf(view32.origins, view64.origins), asciiAddress);
    settings.trustedPublishers =
        converted(firstOf(view32.publishers, view64.publishers), [](const std::wstring& s) { return win::narrow(s); });
    settings.requireHashes = view32.requireHashes.value_or(false) || view64.requireHashes.value_or(false);
    settings.requireSignedPackages = view32.requireSigned.value_or(false) || view64.requireSigned.value_or(false);
    // Keys are base64 text; a threshold holds at its highest in either view.
    settings.catalogKeys = converted(firstOf(view32.catalogKeys, view64.catalogKeys), asciiAddress);
    settings.catalogKeysNeeded = std::max({1u, view32.keysNeeded.value_or(1), view64.keysNeeded.value_or(1)});
    settings.allowUnauthenticatedUpdates = view32.allowUnauthenticated || view64.allowUnauthenticated;
    return settings;
}

}  // namespace zu
