#pragma once
// `snapshot`: the control's own evaluation run on this machine through recording ports,
// giving the machine description that `explain` reads: exactly the keys, files, products
// and components the catalogue leads the evaluation to, after the control's own token
// expansion.
#include <string>

#include "MachineDescription.h"

namespace zu {
struct PortsBuilder;
}  // namespace zu

namespace zu::tool {

struct SnapshotRequest {
    std::string setupsCatalogue;    // empty: none
    std::string productsCatalogue;  // empty: none
    ControlProperties control;      // productName, productVersion, catalogURL, uploadURL
    std::string appData;            // the application-data folder the evaluation is given
};

// The description of what GetXMLSetups (and GetXMLProducts) read on `machine` (its DOM,
// registry, files, clock, installer, strings, locale and digests: the platform's adapters,
// or described ones in tests), with the control's properties and the application-data
// folder; the time zone is the caller's. Throws ComError when GetXMLProducts fails on a
// platform call, as the control's would.
MachineDescription takeSnapshot(const SnapshotRequest& request, const PortsBuilder& machine);

}  // namespace zu::tool
