#pragma once
// Fetching a catalogue into the kept document, and the error catalogue.
#include <string>

#include "common/XmlDom.h"

namespace zu {

class CatalogFetch;
class CatalogAuthority;
struct CatalogVerdict;
struct ControlState;
struct Ports;

// Loaded; not well-formed (or too long); refused by the machine's catalogue keys.
enum class LoadOutcome { Loaded, ParseFailure, Refused };

// What a catalogue is judged against: the machine's keys and the scope it is fetched for
// ("products", or "product:" and the product's name).
struct CatalogCheck {
    const CatalogAuthority& authority;
    std::string scope;
};

// The largest catalogue body parsed; a longer one is a parse failure on every side. Room
// for about 150 000 file entries, bounded so that a hostile server cannot make the control
// hold an unbounded document.
inline constexpr std::size_t maxCatalogBytes = 32 * 1024 * 1024;

// Puts a new, empty document into `slot` (before anything is fetched, so the slot is
// replaced whatever happens next), GETs `url` and parses the body into it. The HTTP
// status is not looked at. Loaded when the document parsed; ParseFailure otherwise (a
// body over maxCatalogBytes is not read on, nor handed to the parser).
// The signature block at the end of a catalogue file (trust/SignedCatalogue.h) is set
// aside before parsing, so a signed and an unsigned copy load the same document. With
// `check`, the catalogue is judged on its bytes first: Refused, with the verdict in
// `verdict` when given, leaves the new document empty and parses nothing.
// Transport, refusal and object-creation failures throw ComError with their code.
LoadOutcome loadCatalog(XmlDocument& slot, XmlFactory& xml, CatalogFetch& fetch, const std::string& url,
                        const CatalogCheck* check = nullptr, CatalogVerdict* verdict = nullptr);

// loadCatalog as the catalogue methods make it: into the control's kept document, each
// request gated by the control's trust policy now, the bytes judged by the machine's
// catalogue keys for `scope`. `state.catalogRefusal` says why a Refused one was refused,
// and is empty otherwise.
LoadOutcome loadControlCatalog(ControlState& state, const Ports& ports, const std::string& url,
                               const std::string& scope);

// The error catalogue with `message` (escaped for XML) in double quotes as the summary.
std::string makeErrorCatalog(const std::string& message);

}  // namespace zu
