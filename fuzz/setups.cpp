// GetXMLSetups over an arbitrary setups catalogue, then Update with every setup the answer
// offers. The machine has the product installed, a registry folder, files to compare and
// files to upload; the file system aborts on any write outside the download folder.
#include <set>

#include "FuzzWorld.h"
#include "catalog/CatalogMethods.h"
#include "common/ComError.h"
#include "common/Text.h"
#include "update/UpdateCommand.h"

namespace {

void furnish(zu::fuzz::FuzzWorld& world) {
    using zu::RegistryRoot;
    world.registry.key(RegistryRoot::LocalMachine, "Software\\Velmora\\Dic\\3.0");
    world.registry.addString(RegistryRoot::LocalMachine, "Software\\Velmora\\Dic\\3.0", "Folder", "C:\\Dic");
    world.registry.addString(RegistryRoot::CurrentUser, "Software\\Velmora\\Dic\\Up", "a", "notas.txt");
    world.registry.addString(RegistryRoot::CurrentUser, "Software\\Velmora\\Dic\\Up", "b", "C:\\Dic\\log.txt");
    world.registry.addString(RegistryRoot::CurrentUser, "Software\\Velmora\\Dic\\Up", "c", "\\\\srv\\s\\x.txt");
    world.files.addFolder("C:\\Dic");
    world.files.addFolder("C:\\Dic\\bin");
    world.files.addFile("C:\\Dic\\Main.dll", "main", 1103982300);
    world.files.addFile("C:\\Dic\\bin\\a.dll", "a", 1000000000);
    world.files.addFile("C:\\Dic\\log.txt", std::string(2000, 'l'));
    world.files.addFile(std::string(zu::fuzz::kAppData) + "\\notas.txt", "n");
    // Other programs' files named like parts and records: never the control's to remove.
    for (const char* name : {"relatorio.part", "Backup.PART", "sync.part.resume", "a.msi.zeltoupdate-part",
                             "a.msi.zeltoupdate-part-record"})
        world.files.addFile(std::string(zu::fuzz::kAppData) + "\\" + name, "ficheiro de outro programa\n");
    world.installer.productStates["{P}"] = 5;
    world.installer.componentPaths["{P}|{C}"] = {3, "C:\\Dic\\Main.dll"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zu::fuzz::FuzzWorld world(std::string(reinterpret_cast<const char*>(data), size));
    furnish(world);
    zu::ControlState state;
    state.props.productName = "Dic";
    state.props.catalogURL = "http://catalog.test/setups";
    state.props.downloadURL = "http://catalog.test/dl?f=";
    state.props.uploadURL = "http://catalog.test/up";
    state.props.allowUploads = true;
    state.tokens.appDataFolder = zu::fuzz::kAppData;

    const zu::Ports ports = world.ports();
    zu::getXmlSetups(state, ports);  // never throws

    // Choose what the answer offers (a few), as the page would.
    if (!state.setups.empty()) {
        try {
            std::set<std::int32_t> ids;
            for (const zu::XmlNode& setup : state.setups.selectNodes("setup")) {
                const auto id = setup.getAttribute("id");
                if (id) ids.insert(zu::leadingInt(*id, 0));
                if (ids.size() == 4) break;
            }
            state.chosenSetups.assign(ids.begin(), ids.end());
        } catch (const zu::ComError&) {
        }
    }
    try {
        zu::runUpdate(state, ports);
    } catch (const zu::ComError&) {
        // Update fails towards the page with the code: a normal outcome.
    }
    return 0;
}
