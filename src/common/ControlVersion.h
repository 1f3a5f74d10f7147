#pragma once
// The version of the control the core is built into (the project's version).
#include <string_view>

namespace zu {

std::string_view controlVersion();

}  // namespace zu
