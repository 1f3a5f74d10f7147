#pragma once
// Which installer call takes a downloaded file, decided from its path as the update run
// always has: ".msp" anywhere in it is a patch, else ".msi" anywhere is a package, else
// the file is not run at all. The search is byte-wise and case-sensitive, so "setup.MSI"
// is not a package and "a.msi.msp" is a patch.
#include <string_view>

namespace zu {

enum class PackageKind { Patch, Package, None };

PackageKind packageKindOf(std::string_view path);

}  // namespace zu
