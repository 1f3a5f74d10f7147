#pragma once
// Fetching a catalogue into the kept document, and the error catalogue.
#include <string>

#include "common/XmlDom.h"

namespace zu {

class CatalogFetch;

enum class LoadOutcome { Loaded, ParseFailure };

// The largest catalogue body parsed; a longer one is a parse failure on every side. Room
// for about 150 000 file entries, bounded so that a hostile server cannot make the control
// hold an unbounded document.
inline constexpr std::size_t maxCatalogBytes = 32 * 1024 * 1024;

// Puts a new, empty document into `slot` (before anything is fetched, so the slot is
// replaced whatever happens next), GETs `url` and parses the body into it. The HTTP
// status is not looked at. Loaded when the document parsed; ParseFailure otherwise (a
// body over maxCatalogBytes is not read on, nor handed to the parser).
// Transport, refusal and object-creation failures throw ComError with their code.
LoadOutcome loadCatalog(XmlDocument& slot, XmlFactory& xml, CatalogFetch& fetch, const std::string& url);

// The error catalogue with `message` (escaped for XML) in double quotes as the summary.
std::string makeErrorCatalog(const std::string& message);

}  // namespace zu
