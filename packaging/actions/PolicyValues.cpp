// Immediate custom action of the ZeltoUpdate packages. The policy properties given on the
// msiexec command line become temporary rows of the package's Registry table before
// costing, so WriteRegistryValues writes them (and rollback takes them back) like every
// other entry of the package. Formatted text cannot turn a property's ';' into the
// separators of a REG_MULTI_SZ value, hence this one action; it writes nothing itself.
//
// It also adds the machine's InstallId: the one already in either registry view (an
// upgrade, or the other architecture's package, keeps it), else a new random GUID. The
// action runs before the upgrade removes the older package, so the id survives it.
#include <windows.h>
#include <objbase.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

namespace {

enum class Kind { List, Flag, Count };

struct Policy {
    const wchar_t* property;
    const wchar_t* valueName;
    Kind kind;
};

// Written only when the property is given.
constexpr Policy kPolicies[] = {
    {L"ALLOWEDORIGINS", L"AllowedOrigins", Kind::List},
    {L"TRUSTEDPUBLISHERS", L"TrustedPublishers", Kind::List},
    {L"REQUIREHASHES", L"RequireHashes", Kind::Flag},
    {L"REQUIRESIGNEDPACKAGES", L"RequireSignedPackages", Kind::Flag},
    {L"CATALOGKEYS", L"CatalogKeys", Kind::List},
    {L"CATALOGKEYSNEEDED", L"CatalogKeysNeeded", Kind::Count},
    {L"ALLOWUNAUTHENTICATEDUPDATES", L"AllowUnauthenticatedUpdates", Kind::Flag},
};

// Private properties set by the package: the key under HKLM and the component owning it.
constexpr wchar_t kKeyProperty[] = L"ZuPolicyKey";
constexpr wchar_t kComponentProperty[] = L"ZuPolicyComponent";
constexpr int kRootLocalMachine = 2;

class Handle {
public:
    explicit Handle(MSIHANDLE h = 0) : h_(h) {}
    ~Handle() {
        if (h_) MsiCloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    MSIHANDLE get() const { return h_; }
    MSIHANDLE* put() { return &h_; }

private:
    MSIHANDLE h_;
};

std::wstring property(MSIHANDLE session, const wchar_t* name) {
    DWORD size = 0;
    wchar_t empty[1] = {};
    if (MsiGetPropertyW(session, name, empty, &size) != ERROR_MORE_DATA) return L"";
    std::wstring text(++size, L'\0');
    if (MsiGetPropertyW(session, name, text.data(), &size) != ERROR_SUCCESS) return L"";
    text.resize(size);
    return text;
}

std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The Value column is formatted text: brackets and braces of an item are written literally.
std::wstring literal(const std::wstring& item) {
    std::wstring out;
    for (wchar_t c : item) {
        if (c == L'[' || c == L']' || c == L'{' || c == L'}') {
            out += L"[\\";
            out += c;
            out += L']';
        } else {
            out += c;
        }
    }
    return out;
}

// "a; b;;c" -> "[~]a[~]b[~]c[~]": a REG_MULTI_SZ that replaces any earlier value.
// Empty when the list holds no item.
std::wstring multiStringValue(const std::wstring& list) {
    std::wstring value;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        const std::wstring item = trimmed(list.substr(start, end - start));
        if (!item.empty()) value += L"[~]" + literal(item);
        start = end + 1;
    }
    return value.empty() ? value : value + L"[~]";
}

void logError(MSIHANDLE session, const std::wstring& text) {
    Handle record(MsiCreateRecord(1));
    MsiRecordSetStringW(record.get(), 0, text.c_str());
    MsiProcessMessage(session, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK), record.get());
}

struct Row {
    std::wstring name;
    std::wstring value;
};

// The InstallId the machine has (the 32-bit view first, where the controls look first),
// or empty.
std::wstring existingInstallId(const std::wstring& key) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
            continue;
        wchar_t text[128] = {};
        DWORD type = 0, size = sizeof text - sizeof(wchar_t);
        const LONG status = RegQueryValueExW(opened, L"InstallId", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(opened);
        if (status == ERROR_SUCCESS && type == REG_SZ && text[0] != L'\0') return text;
    }
    return L"";
}

std::wstring newInstallId() {
    GUID guid{};
    wchar_t text[40] = {};
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 40) == 0) return L"";
    return text;
}

// The rows to add, or false (with a message) when a property holds a value that cannot be written.
bool rowsFromProperties(MSIHANDLE session, std::vector<Row>& rows) {
    for (const Policy& p : kPolicies) {
        const std::wstring given = trimmed(property(session, p.property));
        if (given.empty()) continue;
        if (p.kind == Kind::Flag) {
            if (given != L"0" && given != L"1") {
                logError(session, std::wstring(p.property) + L" must be 0 or 1, not \"" + given + L"\".");
                return false;
            }
            rows.push_back({p.valueName, L"#" + given});
        } else if (p.kind == Kind::Count) {
            if (given.size() > 3 || given.find_first_not_of(L"0123456789") != std::wstring::npos || given[0] == L'0') {
                logError(session, std::wstring(p.property) + L" must be a count from 1, not \"" + given + L"\".");
                return false;
            }
            rows.push_back({p.valueName, L"#" + given});
        } else {
            const std::wstring value = multiStringValue(given);
            if (!value.empty()) rows.push_back({p.valueName, value});
        }
    }
    return true;
}

UINT insertRows(MSIHANDLE session, const std::vector<Row>& rows) {
    const std::wstring key = property(session, kKeyProperty);
    const std::wstring component = property(session, kComponentProperty);
    if (key.empty() || component.empty()) {
        logError(session, L"The package lacks the policy key or its component.");
        return ERROR_INSTALL_FAILURE;
    }
    Handle database(MsiGetActiveDatabase(session));
    Handle view;
    UINT status = MsiDatabaseOpenViewW(
        database.get(), L"SELECT `Registry`, `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`", view.put());
    if (status == ERROR_SUCCESS) status = MsiViewExecute(view.get(), 0);
    for (const Row& row : rows) {
        if (status != ERROR_SUCCESS) break;
        Handle record(MsiCreateRecord(6));
        MsiRecordSetStringW(record.get(), 1, (L"ZuPolicy" + row.name).c_str());
        MsiRecordSetInteger(record.get(), 2, kRootLocalMachine);
        MsiRecordSetStringW(record.get(), 3, key.c_str());
        MsiRecordSetStringW(record.get(), 4, row.name.c_str());
        MsiRecordSetStringW(record.get(), 5, row.value.c_str());
        MsiRecordSetStringW(record.get(), 6, component.c_str());
        status = MsiViewModify(view.get(), MSIMODIFY_INSERT_TEMPORARY, record.get());
    }
    if (status != ERROR_SUCCESS) {
        logError(session, L"The policy values could not be added to the Registry table (error " +
                              std::to_wstring(status) + L").");
        return ERROR_INSTALL_FAILURE;
    }
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" UINT __stdcall PolicyValues(MSIHANDLE session) {
    std::vector<Row> rows;
    if (!rowsFromProperties(session, rows)) return ERROR_INSTALL_FAILURE;
    std::wstring id = existingInstallId(property(session, kKeyProperty));
    if (id.empty()) id = newInstallId();
    if (id.empty()) {
        logError(session, L"No InstallId could be made for this machine.");
        return ERROR_INSTALL_FAILURE;
    }
    rows.push_back({L"InstallId", literal(id)});
    return insertRows(session, rows);
}
