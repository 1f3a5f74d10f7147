#pragma once
// `snapshot`: the control's own evaluation run on this machine through recording ports,
// giving the machine description that `explain` reads: exactly the keys, files, products
// and components the catalogue leads the evaluation to, after the control's own token
// expansion.
#include <string>

#include "MachineDescription.h"

namespace zu {
class DigestFactory;
class Locale;
class Strings;
class XmlFactory;
}  // namespace zu

namespace zu::tool {

struct SnapshotRequest {
    std::string setupsCatalogue;    // empty: none
    std::string productsCatalogue;  // empty: none
    ControlProperties control;      // productName, productVersion, catalogURL, uploadURL
};

// The machine's own adapters (the platform's, or described ones in tests).
struct MachinePorts {
    XmlFactory& xml;
    Registry& registry;
    FileSystem& files;
    LocalClock& clock;
    Installer& installer;
    const Strings& strings;
    const Locale& locale;
    DigestFactory& digests;
    std::string appData;
};

// The description of what GetXMLSetups (and GetXMLProducts) read on `machine`, with the
// control's properties and the application-data folder; the time zone is the caller's.
// Throws ComError when GetXMLProducts fails on a platform call, as the control's would.
MachineDescription takeSnapshot(const SnapshotRequest& request, MachinePorts& machine);

}  // namespace zu::tool
