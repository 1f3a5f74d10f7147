#pragma once
// Port: what the core needs to know about the narrow text encoding.
#include <string>
#include <string_view>

namespace zu {

class Locale {
public:
    virtual ~Locale() = default;
    // True when `byte` starts a two-byte character (double-byte ANSI code pages).
    virtual bool isLeadByte(unsigned char byte) const = 0;
    // Lower-cases the text, character by character, in the narrow encoding.
    virtual std::string toLower(std::string_view text) const = 0;
    // `bytes` of a document written in `charset` (an IANA name such as "utf-8",
    // "iso-8859-1", "utf-16le", in lower case) as narrow text; an unknown charset is read
    // as UTF-8. Characters the narrow encoding lacks become "?".
    virtual std::string decodeText(std::string_view bytes, std::string_view charset) const = 0;
    // The narrow text as UTF-8 (for bytes that must not depend on the code page, such as
    // what is hashed).
    virtual std::string toUtf8(std::string_view text) const = 0;
};

}  // namespace zu
