#pragma once
// Byte-string helpers shared by the core. Texts are in the platform's narrow encoding
// (the ANSI code page on Windows, UTF-8 elsewhere); nothing here decodes them.
#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

class Locale;

// Replaces every occurrence of `token`, scanning left to right without overlap and
// resuming after each inserted value. `locale` (may be null) keeps matches off the
// trail byte of a double-byte character.
void replaceAll(std::string& text, std::string_view token, std::string_view value,
                const Locale* locale = nullptr);

std::string decimal(std::int64_t value);

// Reads a leading integer the way "%d" does: blanks, optional sign, digits.
// Returns `fallback` when no digit follows.
std::int32_t leadingInt(std::string_view text, std::int32_t fallback = 0);

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

// The text with A-Z lower-cased and every other byte as it was.
std::string asciiLower(std::string_view text);

// Percent-encodes every byte outside the URI unreserved set (ALPHA DIGIT - . _ ~), for
// texts spliced into a URL as a query value or a path segment.
std::string percentEncode(std::string_view text);

// Removes every trailing occurrence of `c`.
void trimTrailing(std::string& text, char c);

}  // namespace zu
