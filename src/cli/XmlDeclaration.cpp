/*
 * Rewrites the encoding named in an XML declaration to UTF-8 and leaves every other byte alone. A
 * text without a leading "<?xml", a closing "?>", an encoding inside it or a quoted value comes
 * back unchanged.
 */
#include "cli/XmlDeclaration.h"

#include "common/Text.h"

namespace zu::cli {

std::string declaredAsUtf8(std::string xml) {
    if (xml.rfind("<?xml", 0) != 0) return xml;
    const std::size_t end = xml.find("?>");
    if (end == std::string::npos) return xml;
    // The search starts after "<?xml". A match past "?>" belongs to the document body, not the
    // declaration.
    const std::size_t name = xml.find("encoding", 5);
    if (name == std::string::npos || name > end) return xml;
    std::size_t at = name + 8;
    while (at < end && (xml[at] == ' ' || xml[at] == '=' || xml[at] == '\t')) ++at;
    if (at >= end || (xml[at] != '"' && xml[at] != '\'')) return xml;
    // The value ends at the next quote of the same kind that opened it, so 'a"b' is taken whole.
    const std::size_t close = xml.find(xml[at], at + 1);
    if (close == std::string::npos || close > end) return xml;
    const std::string value = xml.substr(at + 1, close - at - 1);
    if (equalsIgnoreAsciiCase(value, "utf-8") || equalsIgnoreAsciiCase(value, "utf8")) return xml;
    // encoding='iso-8859-1' becomes encoding='UTF-8'. The original quote marks stay.
    xml.replace(at + 1, close - at - 1, "UTF-8");
    return xml;
}

}  // namespace zu::cli
