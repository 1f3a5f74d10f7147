#pragma once
// Base64 (RFC 4648, the standard alphabet with "=" padding), as keys and signatures are
// written in policy values and catalogue files.
#include <optional>
#include <string>
#include <string_view>

namespace zu {

std::string base64Encode(std::string_view bytes);
// The bytes of a strict base64 text: length a multiple of four, padding only at the end,
// nothing outside the alphabet (no blanks, no line breaks), unused bits zero. Nothing for
// any other text.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace zu
