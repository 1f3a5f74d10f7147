/*
 * Gives the version text that the build defines, and stops the build without one.
 */
#include "common/ControlVersion.h"

#ifndef ZU_CONTROL_VERSION
#error "the build defines ZU_CONTROL_VERSION from the project's version"
#endif

namespace zu {

std::string_view controlVersion() { return ZU_CONTROL_VERSION; }

}  // namespace zu
