/*
 * Checks where $-tokens in catalogue text are allowed, depending on where the text is used. It
 * scans each "$" followed by word characters and matches the text at that point against four known
 * tokens, first exactly and then ignoring ASCII case. The place then decides which misuse message,
 * if any, is produced. Two tokens are registry roots and count only as a whole first segment
 * followed by a backslash, which startsWithRootToken tests.
 */
#include "TokenRules.h"

#include <array>
#include <cctype>
#include <string_view>

#include "common/Text.h"

namespace zu::tool {

namespace {
struct Token {
    std::string_view name;
    // True for the two registry-root tokens, which may only open a location, as in
    // "$HKEY_CURRENT_USER\Software".
    bool root;
};
constexpr std::array<Token, 4> kTokens{{{"$PRODUCT_REGPATH", false},
                                        {"$CSIDL_APPDATA", false},
                                        {"$HKEY_LOCAL_MACHINE", true},
                                        {"$HKEY_CURRENT_USER", true}}};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Compares the characters from `at` with each token's full spelling; substr clamps at the end, so
// text that is too short never matches. Longer word characters after the token do not stop a
// match.
const Token* exactAt(std::string_view text, std::size_t at) {
    for (const Token& t : kTokens)
        if (text.substr(at, t.name.size()) == t.name) return &t;
    return nullptr;
}

const Token* ignoringCaseAt(std::string_view text, std::size_t at) {
    for (const Token& t : kTokens)
        if (equalsIgnoreAsciiCase(text.substr(at, t.name.size()), t.name)) return &t;
    return nullptr;
}
}  // namespace

bool startsWithRootToken(const std::string& location) {
    const Token* t = exactAt(location, 0);
    // Exact case, and a backslash must follow the token: "$HKEY_CURRENT_USER" on its own or
    // "$HKEY_CURRENT_USERX" gives false.
    return t && t->root && location.size() > t->name.size() && location[t->name.size()] == '\\';
}

std::vector<std::string> tokenProblems(const std::string& text, TokenPlace place, const std::string& where) {
    std::vector<std::string> out;
    // Each '$' is checked in turn. After a known token, `at` is moved to its last character, so
    // the search resumes past it.
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && isWordChar(text[end])) ++end;
        if (end == at + 1) continue;  // a lone "$" is text
        const std::string word = text.substr(at, end - at);
        const Token* exact = exactAt(text, at);
        // In these places any spelling of a known token is reported, even an exact one. Unknown
        // $-words are left alone as literal text.
        if (place == TokenPlace::NotExpanded) {
            if (const Token* t = ignoringCaseAt(text, at))
                out.push_back(std::string(t->name) + " is not expanded in " + where);
            continue;
        }
        if (!exact) {
            if (const Token* t = ignoringCaseAt(text, at))
                out.push_back(word + " in " + where + " is not a token (tokens are case-sensitive: " +
                              std::string(t->name) + ")");
            else
                out.push_back("unknown token " + word + " in " + where +
                              " (known: $PRODUCT_REGPATH, $CSIDL_APPDATA, $HKEY_LOCAL_MACHINE, $HKEY_CURRENT_USER)");
            continue;
        }
        const std::string name(exact->name);
        if (exact->root) {
            // Example: "$HKEY_LOCAL_MACHINE\Software" in RegistryText is first and gives no
            // message, but "x\$HKEY_LOCAL_MACHINE" does. In a Folder place a root token is
            // reported wherever it stands.
            const bool first = at == 0 && startsWithRootToken(text);
            if (place == TokenPlace::Folder)
                out.push_back(name + " names a registry root; " + where + " is a folder");
            else if (!first)
                out.push_back(name + " in " + where + " counts only as the whole first segment, followed by \"\\\"");
        } else if (place == TokenPlace::RegistryPrefix && name == "$PRODUCT_REGPATH") {
            out.push_back("$PRODUCT_REGPATH in " + where + " is never expanded (it defines that token)");
        }
        at += exact->name.size() - 1;
    }
    return out;
}

}  // namespace zu::tool
