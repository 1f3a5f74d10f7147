#pragma once
// A catalogue's text parsed in place with pugixml, so that every element and attribute
// keeps its byte position in the original text: problems are reported by line and
// values are edited where they stand.
#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace zu::tool {

class CatalogSource {
public:
    // Parses a copy of `text`; bytes are taken as they are (no transcoding), so
    // positions match the text whatever its encoding.
    explicit CatalogSource(std::string text);
    CatalogSource(const CatalogSource&) = delete;
    CatalogSource& operator=(const CatalogSource&) = delete;

    bool parsed() const { return static_cast<bool>(result_); }
    std::string parseError() const { return result_.description(); }
    int parseErrorLine() const { return lineAt(static_cast<std::size_t>(result_.offset)); }

    const std::string& text() const { return text_; }
    const pugi::xml_document& document() const { return doc_; }

    // 1-based line of a byte offset.
    int lineAt(std::size_t offset) const;
    // Offset of an element's name (just after "<").
    std::size_t offsetOf(const pugi::xml_node& element) const;
    int lineOf(const pugi::xml_node& element) const { return lineAt(offsetOf(element)); }
    // The attribute's value as written: [begin, end) between its quotes.
    struct Span {
        std::size_t begin = 0, end = 0;
    };
    Span valueSpan(const pugi::xml_attribute& attribute) const;
    int lineOf(const pugi::xml_attribute& attribute) const { return lineAt(valueSpan(attribute).begin); }
    // Where a new attribute goes: after the element's last attribute, or after its name.
    std::size_t attributeInsertionPoint(const pugi::xml_node& element) const;

private:
    std::size_t offsetOfPointer(const char* p) const;

    std::string text_;
    std::vector<char> buffer_;
    std::vector<std::size_t> lineStarts_;
    pugi::xml_document doc_;
    pugi::xml_parse_result result_;
};

}  // namespace zu::tool
