// Writes registry trees of both views (64- and 32-bit) to a UTF-8 text file in one process,
// for the end-to-end package tests, which compare what the packages and regsvr32 write.
//   zu_e2e_regdump OUT.txt ITEM...
// ITEM is "tree:ROOT\PATH" (the key, its values and everything below it) or
// "children:ROOT\PATH" (the names of its direct subkeys); ROOT is HKCR, HKLM or HKCU.
// Lines, tab-separated:  key VIEW PATH | value VIEW PATH NAME TYPE DATA | child VIEW PATH NAME
// REG_MULTI_SZ data lists its strings separated by "\0"; DWORD data is decimal.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// ROOT must equal one of these names exactly, case included; wmain exits with 4 when none matches.
struct Root {
    const wchar_t* name;
    HKEY key;
};
const Root kRoots[] = {{L"HKCR", HKEY_CLASSES_ROOT}, {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKCU", HKEY_CURRENT_USER}};

struct View {
    const wchar_t* name;
    REGSAM flag;
};
// Each item is dumped once per view in this order, so its 64-bit lines come before its 32-bit
// lines.
const View kViews[] = {{L"64", KEY_WOW64_64KEY}, {L"32", KEY_WOW64_32KEY}};

// Owns one opened key handle and closes it once on destruction. If opening fails, the handle stays
// null and the dump functions write nothing.
class Key {
public:
    Key(HKEY parent, const std::wstring& path, REGSAM view) {
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | view, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Renders data from the reported byte count. Going through c_str() cuts strings at the first NUL,
// so "ab" stored as 6 bytes gives chars 3, then "ab".
std::wstring data(DWORD type, const std::vector<BYTE>& bytes, DWORD size) {
    const auto* text = reinterpret_cast<const wchar_t*>(bytes.data());
    const std::size_t chars = size / sizeof(wchar_t);
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return std::wstring(text, chars).c_str();
    case REG_MULTI_SZ: {
        std::wstring out;
        // Stops at an empty string or after `chars` characters; data a, NUL, bc, NUL, NUL becomes
        // a\0bc. It relies on the zero-filled spare bytes that dumpTree adds.
        for (std::size_t i = 0; i < chars && text[i];) {
            const std::wstring item(text + i);
            if (!out.empty()) out += L"\\0";
            out += item;
            i += item.size() + 1;
        }
        return out;
    }
    case REG_DWORD:
        return size >= 4 ? std::to_wstring(*reinterpret_cast<const DWORD*>(bytes.data())) : L"?";
    // Other types print two lowercase hex digits per byte: bytes 01 ff give "01ff".
    default: {
        std::wstring out;
        wchar_t hex[4];
        for (DWORD i = 0; i < size; ++i) {
            swprintf(hex, 4, L"%02x", bytes[i]);
            out += hex;
        }
        return out;
    }
    }
}

void line(FILE* out, const std::vector<std::wstring>& fields) {
    std::wstring text;
    for (const auto& f : fields) text += (text.empty() ? L"" : L"\t") + f;
    std::fputs((utf8(text) + "\n").c_str(), out);
}

// Writes the key, then its values in enumeration order, then recurses depth-first, reopening each
// child from the root by its full path.
void dumpTree(FILE* out, HKEY root, const std::wstring& rootName, const std::wstring& path, const View& view) {
    Key key(root, path, view.flag);
    if (!key.get()) return;
    const std::wstring shown = path.empty() ? rootName : rootName + L"\\" + path;
    line(out, {L"key", view.name, shown});
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName, &maxData,
                     nullptr, nullptr);
    // Queried name lengths exclude the terminator; the four spare data bytes keep unterminated
    // string data NUL-ended.
    std::vector<wchar_t> name(maxName + 2);
    std::vector<BYTE> bytes(maxData + 4);
    for (DWORD i = 0; i < values; ++i) {
        // Reset each time because RegEnumValueW overwrites them with the lengths it wrote;
        // nameSize then excludes the terminator.
        DWORD nameSize = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(bytes.size()), type = 0;
        // Clears what is left of a longer earlier value, which string decoding would otherwise
        // read.
        std::fill(bytes.begin(), bytes.end(), 0);
        if (RegEnumValueW(key.get(), i, name.data(), &nameSize, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
            continue;
        line(out, {L"value", view.name, shown, std::wstring(name.data(), nameSize), std::to_wstring(type),
                   data(type, bytes, size)});
    }
    std::vector<wchar_t> child(maxSubkey + 2);
    std::vector<std::wstring> children;
    // Names are gathered before recursing, so all values come before the first child's lines;
    // entries that fail to enumerate are skipped.
    for (DWORD i = 0; i < subkeys; ++i) {
        DWORD size = static_cast<DWORD>(child.size());
        if (RegEnumKeyExW(key.get(), i, child.data(), &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            children.emplace_back(child.data(), size);
    }
    for (const auto& c : children) dumpTree(out, root, rootName, path + L"\\" + c, view);
}

void dumpChildren(FILE* out, HKEY root, const std::wstring& rootName, const std::wstring& path, const View& view) {
    Key key(root, path, view.flag);
    if (!key.get()) return;
    wchar_t child[512];
    // Only ERROR_NO_MORE_ITEMS ends the loop; an entry that fails for another reason is skipped.
    for (DWORD i = 0;; ++i) {
        DWORD size = 512;
        const LONG status = RegEnumKeyExW(key.get(), i, child, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_SUCCESS)
            line(out, {L"child", view.name, path.empty() ? rootName : rootName + L"\\" + path, std::wstring(child, size)});
    }
}

}  // namespace

// Exits 2 without an output path, 3 when the file cannot be opened or closed, and 4 for an item
// without a colon or with an unknown root.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 3;
    for (int i = 2; i < argc; ++i) {
        const std::wstring item = argv[i];
        const auto colon = item.find(L':');
        if (colon == std::wstring::npos) return 4;
        // Searched from the colon: "tree:HKLM\Software\X" gives root "HKLM" and path "Software\X";
        // without a backslash the path is empty and the root itself is used.
        const auto slash = item.find(L'\\', colon);
        const std::wstring mode = item.substr(0, colon);
        const std::wstring rootName = item.substr(colon + 1, slash == std::wstring::npos ? std::wstring::npos : slash - colon - 1);
        const std::wstring path = slash == std::wstring::npos ? L"" : item.substr(slash + 1);
        const Root* root = nullptr;
        for (const Root& r : kRoots)
            if (rootName == r.name) root = &r;
        if (!root) return 4;
        for (const View& view : kViews) {
            // Any mode other than "tree" lists direct children.
            if (mode == L"tree") dumpTree(out, root->key, rootName, path, view);
            else dumpChildren(out, root->key, rootName, path, view);
        }
    }
    return std::fclose(out) == 0 ? 0 : 3;
}
