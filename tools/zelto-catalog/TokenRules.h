#pragma once
// Which $-tokens a catalogue text may hold, by where the text is used.
#include <string>
#include <vector>

namespace zu::tool {

enum class TokenPlace {
    NotExpanded,     // `dir` path, names, setups: tokens stay literal text
    Folder,          // `defaultdir`: the two text tokens
    RegistryText,    // `reg`, `dir` registry: text tokens, a root token as the first segment
    RegistryPrefix,  // the `dirs` registry override: a root token first, no $PRODUCT_REGPATH
};

// One message per misused token of `text` in `place` (described as `where`).
std::vector<std::string> tokenProblems(const std::string& text, TokenPlace place, const std::string& where);

// True when `location` starts with "$HKEY_LOCAL_MACHINE\" or "$HKEY_CURRENT_USER\".
bool startsWithRootToken(const std::string& location);

}  // namespace zu::tool
