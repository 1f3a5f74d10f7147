#include "CatalogSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zu::tool {

CatalogSource::CatalogSource(std::string text) : text_(std::move(text)), buffer_(text_.begin(), text_.end()) {
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < text_.size(); ++i)
        if (text_[i] == '\n') lineStarts_.push_back(i + 1);
    // pugixml needs a writable buffer that outlives the document; an empty text still
    // needs one byte to point at.
    buffer_.push_back('\0');
    result_ = doc_.load_buffer_inplace(buffer_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
}

int CatalogSource::lineAt(std::size_t offset) const {
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return static_cast<int>(after - lineStarts_.begin());
}

std::size_t CatalogSource::offsetOfPointer(const char* p) const {
    const char* base = buffer_.data();
    if (p < base || p > base + text_.size()) throw std::logic_error("pointer outside the parsed text");
    return static_cast<std::size_t>(p - base);
}

std::size_t CatalogSource::offsetOf(const pugi::xml_node& element) const { return offsetOfPointer(element.name()); }

CatalogSource::Span CatalogSource::valueSpan(const pugi::xml_attribute& attribute) const {
    const std::size_t begin = offsetOfPointer(attribute.value());
    // The quote before the value ends it; entities were decoded in place, so the end is
    // found in the original text.
    const char quote = begin > 0 ? text_[begin - 1] : '"';
    const std::size_t end = text_.find(quote, begin);
    return {begin, end == std::string::npos ? text_.size() : end};
}

std::size_t CatalogSource::attributeInsertionPoint(const pugi::xml_node& element) const {
    const pugi::xml_attribute last = element.last_attribute();
    if (last) return valueSpan(last).end + 1;
    return offsetOf(element) + std::strlen(element.name());
}

}  // namespace zu::tool
