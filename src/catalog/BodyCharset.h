#pragma once
// The charset a catalogue's bytes are written in: a byte-order mark decides; else the
// charset parameter of the answer's Content-Type; else the encoding of the XML declaration;
// else UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace zu {

struct BodyCharset {
    std::string name;           // IANA name, lower case
    std::size_t textStart = 0;  // past the byte-order mark, if any
};

BodyCharset bodyCharset(std::string_view contentType, std::string_view bytes);

}  // namespace zu
