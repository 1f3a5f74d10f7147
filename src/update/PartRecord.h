#pragma once
// The record kept beside a partial download, so that a later run can ask for the rest of
// the file instead of all of it, and so that a part is known for ours before anything
// touches it. A few lines of text, rewritten each time a block reaches the part:
//
//     ZeltoUpdate part 2
//     url http://host/download?file=a.msi&codProduto=7
//     validator "5f1c-2a"
//     total 314572800
//     written 283115520
//     sha256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//
// `sha256` is the digest of the `written` bytes of the part: a part whose bytes are not
// the ones recorded (damaged, replaced, placed by someone else) is never taken up. An
// empty validator marks a part that cannot be taken up (its answer had none) but is ours.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zu {

struct PartRecord {
    std::string url;            // the address asked, before any redirect
    std::string validator;      // the answer's strong ETag, else its Last-Modified; "" when neither
    std::int64_t total = -1;    // the whole file's length as declared; -1 when not declared
    std::int64_t written = 0;   // bytes in the part when the record was written
    std::string sha256;         // of those bytes, 64 lower-case hex digits
    bool operator==(const PartRecord&) const = default;
};

// The digest of no bytes: a record written before the part's first byte.
inline constexpr std::string_view kNoBytesSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Whether a text may stand in a record: no control character (a record is never a way to
// put a line break into a request).
bool isRecordValue(std::string_view text);

std::string formatPartRecord(const PartRecord& record);
// Nothing for anything but a whole record in the form above: a record cut short by the end
// of a run, one with a control character or a value that does not parse, one of another
// version.
std::optional<PartRecord> parsePartRecord(std::string_view text);
// Whether `text` is a whole record of the form earlier versions of the control wrote
// ("ZeltoUpdate part 1", without a digest): theirs to recognise, never to take up.
bool isLegacyPartRecord(std::string_view text);

}  // namespace zu
