#pragma once
// Validation of a catalogue against its XML schema (libxml2).
#include <string>

#include "Problem.h"
#include "Schemas.h"

namespace zu::tool {

// One problem per schema violation, at the line libxml2 gives. The text must be
// well-formed (checked before). Throws std::runtime_error when the schema itself
// cannot be compiled.
Problems checkAgainstSchema(const std::string& text, CatalogKind kind);

}  // namespace zu::tool
