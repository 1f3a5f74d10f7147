#pragma once
// `lint`: a catalogue's well-formedness, its schema, and the rules of the control that a
// schema cannot state (unique ids, references, names, dates, tokens, nesting).
#include <optional>
#include <string>

#include "Problem.h"
#include "Schemas.h"

namespace zu {
class LocalClock;
}

namespace zu::tool {

class CatalogSource;

// A catalogue whose root holds `products` is a products catalogue; any other a setups one.
CatalogKind detectKind(const CatalogSource& source);

// Every problem of `text`; `kind` when given, else detected. `clock` reads the
// `lastmodified` dates as the control does.
Problems lintCatalog(const std::string& text, std::optional<CatalogKind> kind, const LocalClock& clock);

// The rules beyond the schema, on a well-formed catalogue.
Problems checkSetupsRules(const CatalogSource& source, const LocalClock& clock);
Problems checkProductsRules(const CatalogSource& source);

}  // namespace zu::tool
