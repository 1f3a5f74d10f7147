/*
 * Reads a subject name's DER by hand to collect every common-name value. next peels one
 * tag-length-value element off the front of a view. commonNameValues descends from the name
 * sequence through RDN sets to attribute sequences. wideText and coreText turn each value into the
 * thread's code page. subjectCommonNames joins the results with NUL separators.
 */
#include "platform/win32/CertificateNames.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32/ComSupport.h"

namespace zu {
namespace {

constexpr unsigned char kSequence = 0x30, kSet = 0x31, kObjectId = 0x06;
constexpr unsigned char kUtf8String = 0x0C, kPrintableString = 0x13, kIa5String = 0x16, kVisibleString = 0x1A,
                        kBmpString = 0x1E;
constexpr std::string_view kCommonNameOid = "\x55\x04\x03";  // 2.5.4.3

// contents views the caller's buffer, so it is valid only as long as the subject blob is.
struct Element {
    unsigned char tag = 0;
    std::string_view contents;
};

// The next DER element of `der`, which it leaves after it; none when malformed.
std::optional<Element> next(std::string_view& der) {
    // A long-form length such as 0x82 0x01 0x00 means two length bytes, giving length 256 and
    // header 4. The indefinite form 0x80 and more than three length bytes are refused. On failure
    // the view is left untouched.
    if (der.size() < 2) return std::nullopt;
    const auto tag = static_cast<unsigned char>(der[0]);
    std::size_t length = static_cast<unsigned char>(der[1]);
    std::size_t header = 2;
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 3 || der.size() < header + bytes) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(der[header + i]);
        header += bytes;
    }
    // Written as a subtraction so a huge length cannot wrap the sum; header never exceeds size
    // here.
    if (der.size() - header < length) return std::nullopt;
    const Element element{tag, der.substr(header, length)};
    der.remove_prefix(header + length);
    return element;
}

// A directory string as UTF-16; none for a type not read here or bytes its type forbids.
std::optional<std::wstring> wideText(const Element& value) {
    const std::string_view bytes = value.contents;
    switch (value.tag) {
        // Invalid UTF-8 makes the measuring call fail, which gives none. Empty is handled first,
        // since a zero length would also fail.
        case kUtf8String: {
            if (bytes.empty()) return std::wstring();
            const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0);
            if (n <= 0) return std::nullopt;
            std::wstring wide(static_cast<std::size_t>(n), L'\0');
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                wide.data(), n);
            return wide;
        }
        case kPrintableString:
        case kIa5String:
        // These types hold only ASCII, so each byte is one UTF-16 unit.
        case kVisibleString: {
            std::wstring wide;
            for (unsigned char c : bytes) {
                if (c >= 0x80) return std::nullopt;
                wide += static_cast<wchar_t>(c);
            }
            return wide;
        }
        case kBmpString: {
            // Big-endian units: bytes 00 41 give L'A'.
            if (bytes.size() % 2 != 0) return std::nullopt;
            std::wstring wide;
            for (std::size_t i = 0; i < bytes.size(); i += 2)
                wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                             static_cast<unsigned char>(bytes[i + 1]));
            return wide;
        }
        default:
            return std::nullopt;
    }
}

// One CN in the thread's code page; a NUL added when it cannot be held exactly.
std::string coreText(const Element& value) {
    const auto wide = wideText(value);
    // The round trip catches a character the code page could not hold, since it comes back
    // different.
    if (!wide) return std::string(1, '\0');
    std::string text = win::narrow(*wide);
    if (win::widen(text) != *wide) text += '\0';
    return text;
}

// The values of the subject's CN attributes, in order; none when the name is malformed.
std::optional<std::vector<Element>> commonNameValues(std::string_view der) {
    const auto name = next(der);
    // The input must be exactly one SEQUENCE; trailing bytes make it malformed.
    if (!name || name->tag != kSequence || !der.empty()) return std::nullopt;
    std::vector<Element> values;
    for (std::string_view rdns = name->contents; !rdns.empty();) {
        const auto rdn = next(rdns);
        if (!rdn || rdn->tag != kSet) return std::nullopt;
        for (std::string_view attributes = rdn->contents; !attributes.empty();) {
            auto attribute = next(attributes);
            if (!attribute || attribute->tag != kSequence) return std::nullopt;
            // Each attribute is exactly a type then one value; the value's tag is left for
            // wideText to judge.
            const auto type = next(attribute->contents);
            const auto value = next(attribute->contents);
            if (!type || type->tag != kObjectId || !value || !attribute->contents.empty()) return std::nullopt;
            if (type->contents == kCommonNameOid) values.push_back(*value);
        }
    }
    // A readable name without any CN gives an empty vector, and so an empty string.
    return values;
}

}  // namespace

std::string subjectCommonNames(const CERT_NAME_BLOB& subject) {
    const auto values = commonNameValues({reinterpret_cast<const char*>(subject.pbData), subject.cbData});
    if (!values) return std::string(1, '\0');  // a subject that cannot be read names no one
    std::string names;
    for (std::size_t i = 0; i < values->size(); ++i) {
        // CNs "a" and "b" give "a\0b". A lone unreadable CN gives "\0", the same as an unreadable
        // subject.
        if (i > 0) names += '\0';
        names += coreText((*values)[i]);
    }
    return names;
}

}  // namespace zu
