#pragma once
// The absolute address a redirect's Location names, taken against the address that
// answered with it.
#include <string>

namespace zu {

// "" when `location` is empty or `base` is no http(s) address.
std::string redirectTarget(const std::string& base, const std::string& location);

}  // namespace zu
