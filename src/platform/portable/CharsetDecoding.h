#pragma once
// Documents in UTF-8, UTF-16 or the Western single-byte charsets as UTF-8 text.
#include <string>
#include <string_view>

namespace zu {

// `bytes` in `charset` (an IANA name in lower case) as UTF-8; unknown charsets pass as
// UTF-8. ISO-8859-1 is read as windows-1252, as browsers read it.
std::string decodeToUtf8(std::string_view bytes, std::string_view charset);

}  // namespace zu
