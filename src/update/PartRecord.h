#pragma once
// The record kept beside a partial download (`<file>.part.resume` next to `<file>.part`),
// so that a later run can ask for the rest of the file instead of all of it. A few lines
// of text, rewritten each time a block reaches the part:
//
//     ZeltoUpdate part 1
//     url http://host/download?file=a.msi&codProduto=7
//     validator "5f1c-2a"
//     total 314572800
//     written 283115520
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zu {

struct PartRecord {
    std::string url;            // the address asked, before any redirect
    std::string validator;      // the answer's strong ETag, else its Last-Modified
    std::int64_t total = -1;    // the whole file's length as declared; -1 when not declared
    std::int64_t written = 0;   // bytes in the part when the record was written
    bool operator==(const PartRecord&) const = default;
};

// The record's path for a part's path.
inline std::string partRecordPath(const std::string& partPath) { return partPath + ".resume"; }

std::string formatPartRecord(const PartRecord& record);
// Nothing for anything but a whole record in the form above (a record cut short by the
// end of a run included).
std::optional<PartRecord> parsePartRecord(std::string_view text);

}  // namespace zu
