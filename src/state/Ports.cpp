/*
 * Turns a PortsBuilder's pointers into the references of Ports, refusing to build while any
 * required port is unset.
 */
#include "state/Ports.h"

#include <string>

#include "common/ComError.h"

namespace zu {
namespace {

template <class Port>
Port& required(Port* port, const char* name) {
    // A null port becomes a ComError with hr::notImpl naming it, such as "port missing: clock".
    if (port == nullptr) throw ComError(hr::notImpl, std::string("port missing: ") + name);
    return *port;
}

}  // namespace

Ports PortsBuilder::build() const {
    // A braced list evaluates left to right, so the name thrown is the first unset port in this
    // order; the log is passed as it is and may stay null.
    return Ports{required(xml, "xml"),           required(http, "http"),         required(registry, "registry"),
                 required(files, "files"),       required(clock, "clock"),       required(installer, "installer"),
                 required(shell, "shell"),       required(strings, "strings"),   required(locale, "locale"),
                 required(update, "update"),     required(site, "site"),         required(policy, "policy"),
                 required(digests, "digests"),   required(signatures, "signatures"),
                 required(ecdsa, "ecdsa"),       required(seenSerials, "seenSerials"),
                 required(wallClock, "wallClock"),   log};
}

}  // namespace zu
