/*
 * Builds a machine description by running the control's own GetXMLSetups and then GetXMLProducts
 * against a given catalogue on this machine. The registry, file system and installer are wrapped
 * in recording ports that write into one MachineRecord. Every other port is a fixed stub or comes
 * from the machine. Each evaluation gets a fresh ControlState. The record is taken once, after
 * both runs, so it holds what both evaluations touched.
 */
#include "Snapshot.h"

#include "LocalProgram.h"
#include "MachineRecorder.h"
#include "catalog/CatalogMethods.h"
#include "state/Ports.h"
#include "update/UpdatePorts.h"

namespace zu::tool {

namespace {
// The address the evaluation requests when none is given; every request answers the
// catalogue under examination anyway.
constexpr const char* kSetupsAddress = "http://catalog.invalid/setups";
// Any request is answered with the catalogue under examination, so this address only has to fill
// productsCatalogURL.
constexpr const char* kProductsAddress = "http://catalog.invalid/products";

// The web port answers the catalogue text, and the page, policy, signature and key ports are fixed
// stubs. So the evaluation depends only on the catalogue and on the machine's ports.
void evaluate(const std::string& catalogue, MachinePorts& machine, RecordingRegistry& registry,
              RecordingFileSystem& files, RecordingInstaller& installer, ControlState& state, bool products) {
    MemoryWeb http = catalogueAnswering(catalogue);
    FixedShell shell(machine.appData);
    UpdatePorts update;
    NoPage site;
    DefaultPolicy policy;
    NoSignatures signatures;
    NoCatalogueKeys keys;
    const Ports ports{machine.xml,     http,       registry,  files,     machine.clock,  installer,
                      shell,           machine.strings, machine.locale, update, site, policy,
                      machine.digests, signatures, keys.ecdsa, keys.seen, keys.clock};
    // Set before the call so the evaluation's token expansion uses this machine's application-data
    // folder.
    state.tokens.appDataFolder = machine.appData;
    if (products)
        getXmlProducts(state, ports);
    else
        getXmlSetups(state, ports);
}
}  // namespace

MachineDescription takeSnapshot(const SnapshotRequest& request, MachinePorts& machine) {
    MachineRecord record;
    RecordingRegistry registry(machine.registry, record);
    RecordingFileSystem files(machine.files, record);
    RecordingInstaller installer(machine.installer, record);

    // Copied so the default catalogURL is both used by the evaluation and stored in the returned
    // description.
    ControlProperties control = request.control;
    if (control.catalogURL.empty()) control.catalogURL = kSetupsAddress;
    if (!request.setupsCatalogue.empty()) {
        ControlState state;
        state.props = control;
        evaluate(request.setupsCatalogue, machine, registry, files, installer, state, false);
    }
    // The products evaluation gets only productsCatalogURL in its properties, not the request's
    // control properties.
    if (!request.productsCatalogue.empty()) {
        ControlState state;
        state.props.productsCatalogURL = kProductsAddress;
        evaluate(request.productsCatalogue, machine, registry, files, installer, state, true);
    }
    // Taken after both evaluations, so the description covers every key, file and installer call
    // either one recorded.
    MachineDescription description = record.take();
    description.appData = machine.appData;
    description.control = control;
    return description;
}

}  // namespace zu::tool
