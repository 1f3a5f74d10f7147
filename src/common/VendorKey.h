#pragma once
// The vendor's registry area, under which every product of the family keeps its keys.
#include <string_view>

namespace zu {

inline constexpr std::string_view kVendorKey = "Software\\Velmora\\";

}  // namespace zu
