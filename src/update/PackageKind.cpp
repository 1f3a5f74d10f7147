#include "update/PackageKind.h"

namespace zu {
namespace {

struct KindRow {
    std::string_view marker;
    PackageKind kind;
};
// In order: the first marker found decides.
constexpr KindRow kKinds[] = {{".msp", PackageKind::Patch}, {".msi", PackageKind::Package}};

}  // namespace

PackageKind packageKindOf(std::string_view path) {
    for (const KindRow& row : kKinds)
        if (path.find(row.marker) != std::string_view::npos) return row.kind;
    return PackageKind::None;
}

}  // namespace zu
