#pragma once
// The names a published site may use for product folders, version files and packages:
// those that both servers (examples/server: the reference server, and nginx with
// zelto_names.js) find, whichever escape form the control or a browser sends. A name is
// at most 200 bytes of UTF-8, of letters A-Z and the accented letters of Western European
// languages (U+00C0 to U+00FF but × and ÷), digits, blanks, ".", "_" and "-"; it begins
// with a letter or a digit, does not end with "." or a blank, and holds no "..".
#include <string>
#include <string_view>

namespace zu::tool {

inline constexpr std::size_t kMaxServedNameBytes = 200;

// `name` is UTF-8.
bool servedName(std::string_view name);

// The rule above in words, for a message.
inline constexpr const char* kServedNameRule =
    "letters (accented ones included), digits, blanks, '.', '_' and '-', beginning with a letter or a digit";

// `name` (UTF-8) with A-Z and the accented capitals folded to lower case: names the
// servers take for the same (they compare without regard to case).
std::string foldedName(std::string_view name);

}  // namespace zu::tool
