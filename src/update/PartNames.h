#pragma once
// The names a download is written under until it is whole, beside its local path in the
// download folder (the user's application-data folder, which every program shares): a
// suffix no other program uses, for the part and for its record. When something that is
// not provably ours holds a name (a folder, a file without our record), the download
// takes the next of a few other names of ours instead of touching it.
#include <string>
#include <string_view>

namespace zu {

struct PartNaming {
    std::string_view partSuffix;  // after the local path (and the slot)
    std::string_view recordTail;  // after the part's name: the record's name
};

inline constexpr PartNaming kPartNaming{".zeltoupdate-part", "-record"};
// What earlier versions of the control wrote ("a.msi.part", "a.msi.part.resume"): taken
// over only when the record is one of theirs.
inline constexpr PartNaming kLegacyPartNaming{".part", ".resume"};

// Slot 0 is "<localPath>.zeltoupdate-part"; slot n, "<localPath>~n.zeltoupdate-part".
inline constexpr int kPartSlots = 4;

struct PartPaths {
    std::string part;
    std::string record;
};

inline std::string partRecordPath(const std::string& partPath) { return partPath + std::string(kPartNaming.recordTail); }

inline PartPaths partPaths(const std::string& localPath, int slot) {
    std::string part = localPath;
    if (slot > 0) part += "~" + std::to_string(slot);
    part += kPartNaming.partSuffix;
    return {part, partRecordPath(part)};
}

}  // namespace zu
