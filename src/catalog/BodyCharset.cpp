/*
 * Picks the charset of a fetched body in a fixed priority: a leading byte-order mark wins, and its
 * length becomes the text start; else the charset parameter of the content type; else, for a body
 * opening with an XML declaration, its encoding; else UTF-8. Names come back lower case and
 * lookups ignore case.
 */
#include "catalog/BodyCharset.h"
#include "common/Text.h"

#include <algorithm>
#include <cctype>

namespace zu {
namespace {

struct Mark {
    std::string_view bytes;
    std::string_view charset;
};
// Each mark is compared as a prefix of the body, and its length becomes textStart, so a UTF-8 body
// with the three-byte mark gives textStart 3.
constexpr Mark kMarks[] = {{"\xEF\xBB\xBF", "utf-8"}, {"\xFF\xFE", "utf-16le"}, {"\xFE\xFF", "utf-16be"}};

// The value after `name=` in `text` (quotes dropped, up to ";", a blank or the closing
// quote), lower case; "" when absent.
std::string parameter(std::string_view text, std::string_view name) {
    const std::string lowered = asciiLower(text);
    const std::size_t at = lowered.find(name);
    if (at == std::string::npos) return {};
    std::string value = lowered.substr(at + name.size());
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        // For `"UTF-8"` the text after the name is `"utf-8"`, and substr(1, 5) keeps `utf-8`; with
        // no closing quote, the rest is kept.
        value = value.substr(1, value.find(quote, 1) == std::string::npos ? std::string::npos : value.find(quote, 1) - 1);
    }
    // The value ends at the first terminator, so `utf-8; x=1` gives `utf-8`.
    return value.substr(0, value.find_first_of("; \t\"'?"));
}

}  // namespace

BodyCharset bodyCharset(std::string_view contentType, std::string_view bytes) {
    for (const Mark& mark : kMarks)
        if (bytes.substr(0, mark.bytes.size()) == mark.bytes) return {std::string(mark.charset), mark.bytes.size()};
    if (std::string charset = parameter(contentType, "charset="); !charset.empty()) return {charset, 0};
    if (bytes.substr(0, 5) == "<?xml") {
        // Without "?>" the whole body is searched.
        const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
        if (std::string encoding = parameter(declaration, "encoding="); !encoding.empty()) return {encoding, 0};
    }
    return {"utf-8", 0};
}

}  // namespace zu
