#include "Snapshot.h"

#include "MachineRecorder.h"
#include "catalog/CatalogMethods.h"
#include "common/ComError.h"
#include "platform/memory/LocalProgram.h"

namespace zu::tool {

namespace {
// The address the evaluation requests when none is given; every request answers the
// catalogue under examination anyway.
constexpr const char* kSetupsAddress = "http://catalog.invalid/setups";
constexpr const char* kProductsAddress = "http://catalog.invalid/products";

void evaluate(const std::string& catalogue, const std::string& appData, const PortsBuilder& machine,
              RecordingRegistry& registry, RecordingFileSystem& files, RecordingInstaller& installer,
              ControlState& state, bool products) {
    LocalProgram program(appData);
    program.http.anyOther = MemoryWeb::Answer{200, {}, catalogue};  // every catalogue request
    PortsBuilder recorded = machine;  // what the evaluation reads of the machine is written down
    recorded.registry = &registry;
    recorded.files = &files;
    recorded.installer = &installer;
    const Ports ports = program.on(recorded).build();
    state.tokens.appDataFolder = appData;
    if (products)
        getXmlProducts(state, ports);
    else
        getXmlSetups(state, ports);
}
}  // namespace

MachineDescription takeSnapshot(const SnapshotRequest& request, const PortsBuilder& machine) {
    if (!machine.registry || !machine.files || !machine.installer) throw ComError(hr::notImpl, "no machine to read");
    MachineRecord record;
    RecordingRegistry registry(*machine.registry, record);
    RecordingFileSystem files(*machine.files, record);
    RecordingInstaller installer(*machine.installer, record);

    ControlProperties control = request.control;
    if (control.catalogURL.empty()) control.catalogURL = kSetupsAddress;
    if (!request.setupsCatalogue.empty()) {
        ControlState state;
        state.props = control;
        evaluate(request.setupsCatalogue, request.appData, machine, registry, files, installer, state, false);
    }
    if (!request.productsCatalogue.empty()) {
        ControlState state;
        state.props.productsCatalogURL = kProductsAddress;
        evaluate(request.productsCatalogue, request.appData, machine, registry, files, installer, state, true);
    }
    MachineDescription description = record.take();
    description.appData = request.appData;
    description.control = control;
    return description;
}

}  // namespace zu::tool
