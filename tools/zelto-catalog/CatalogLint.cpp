/*
 * Lints a catalogue text: it parses the text, takes or detects the kind, checks the schema, then
 * applies that kind's rules. Schema problems come first and rule problems are appended after them.
 */
#include "CatalogLint.h"

#include "CatalogSource.h"
#include "SchemaCheck.h"

namespace zu::tool {

CatalogKind detectKind(const CatalogSource& source) {
    return source.document().document_element().child("products") ? CatalogKind::Products : CatalogKind::Setups;
}

Problems lintCatalog(const std::string& text, std::optional<CatalogKind> kind, const LocalClock& clock,
                     const LintOptions& options) {
    const CatalogSource source(text);
    // Malformed XML gives one error at the parse error's line, and no schema or rule checks run.
    if (!source.parsed())
        return {{source.parseErrorLine(), false, "not well-formed XML: " + source.parseError()}};
    const CatalogKind k = kind.value_or(detectKind(source));
    Problems problems = checkAgainstSchema(text, k);
    Problems rules = k == CatalogKind::Setups ? checkSetupsRules(source, clock, options) : checkProductsRules(source);
    problems.insert(problems.end(), rules.begin(), rules.end());
    return problems;
}

}  // namespace zu::tool
