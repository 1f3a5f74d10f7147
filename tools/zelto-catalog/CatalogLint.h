#pragma once
// `lint`: a catalogue's well-formedness, its schema, and the rules of the control that a
// schema cannot state (unique ids, references, names, dates, tokens, nesting).
#include <cstdint>
#include <optional>
#include <string>

#include "Problem.h"
#include "Schemas.h"

namespace zu {
class LocalClock;
}

namespace zu::tool {

class CatalogSource;

// What a lint is asked beyond the catalogue's own rules.
struct LintOptions {
    // Now, in seconds since 1970 UTC: a `lastmodified` after it is a warning. None: not checked.
    std::optional<std::int64_t> now;
    // The catalogue is checked as published (lint --site): a setup without `sha256` is a warning.
    bool published = false;
    // --strict: a setup without `sha256` is an error.
    bool strict = false;
};

// A catalogue whose root holds `products` is a products catalogue; any other a setups one.
CatalogKind detectKind(const CatalogSource& source);

// Every problem of `text`; `kind` when given, else detected. `clock` reads the
// `lastmodified` dates as the control does.
Problems lintCatalog(const std::string& text, std::optional<CatalogKind> kind, const LocalClock& clock,
                     const LintOptions& options = {});

// The rules beyond the schema, on a well-formed catalogue.
Problems checkSetupsRules(const CatalogSource& source, const LocalClock& clock, const LintOptions& options = {});
Problems checkProductsRules(const CatalogSource& source);

}  // namespace zu::tool
