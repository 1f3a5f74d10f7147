#pragma once
// Walks a catalogued folder (`dir` element) together with the folder on disk: up-to-date
// and optional-missing file entries are removed from the document, outdated and
// mandatory-missing ones switch their setup on.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/XmlDom.h"

namespace zu {

class EvaluationTrace;
class FileSystem;
class Installer;
class LocalClock;

// What one evaluation looks up again and again, kept for its length: the setups by id
// (built on first use, one pass over `setups`) and the release times by text (each
// distinct text converted once). The setups section must not change meanwhile.
class FolderWalkMemo {
public:
    explicit FolderWalkMemo(const XmlNode& setups) : setups_(setups) {}
    // The first `setup` child whose id is `id`, as "setup[@id='id']" selects it; empty
    // when none. Throws like enableSetup for an empty section or an id holding "'".
    XmlNode setupById(const std::string& id);
    // catalogInstant of `text` (failures are not kept: they throw every time).
    std::int64_t releaseInstant(const LocalClock& clock, const std::string& text);

private:
    XmlNode setups_;
    bool indexed_ = false;
    std::unordered_map<std::string, XmlNode> byId_;
    std::unordered_map<std::string, std::int64_t> instants_;
};

// What the walk needs of the control and the world.
struct FolderComparison {
    FileSystem& files;
    const LocalClock& clock;
    Installer& installer;
    const std::string& productCode;  // from `catalog`; empty: no component lookups
    const XmlNode& setups;           // the `catalog/setups` element
    FolderWalkMemo* memo;    // none: every lookup goes to the document and the clock
    EvaluationTrace& trace;  // told every file and folder decision
};

enum FolderResult : int {
    folderOk = 0,
    requiredFileMissing = 1,
    requiredFolderMissing = 2,
};

// Deepest `dir` nesting walked; a deeper tree fails the walk (ComError) instead of
// exhausting the stack.
inline constexpr int maxFolderDepth = 64;

// 0, 1 or 2 (see FolderResult). Throws ComError for malformed entries (no `name`, no
// `lastmodified` on a found file, an unreadable date, a tree nested too deeply) and for
// failing document calls; changes made before a failure stay.
int compareFolder(const FolderComparison& ctx, const XmlNode& folder, std::string folderText);

// The installer's path of a component of the product; empty when not installed (state
// other than 3 or 4), when no path comes back or when the key path is a registry key.
std::string findComponentPath(Installer& installer, const std::string& productCode,
                              const std::string& componentCode);

// Sets enable="1" on setups/setup[@id=id]; false when there is no such setup.
bool enableSetup(const XmlNode& setups, const std::string& setupId);

}  // namespace zu
