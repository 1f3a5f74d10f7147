#pragma once
// A full set of ports for core tests: a local program's (platform/memory/LocalProgram.h)
// on the in-memory registry and installer, the side's real adapters where the behaviour of
// the platform is the point, and an update run on the side's HTTP adapters with a scripted
// dialog and recorded boxes.
#include <memory>

#include "fakes/RecordingBoxes.h"
#include "fakes/ScriptedDialog.h"
#include "platform/memory/LocalProgram.h"
#include "platform/memory/MemoryInstaller.h"
#include "platform/memory/MemoryRegistry.h"
#include "support/SidePorts.h"
#include "support/SideTransfers.h"

namespace zu::test {

struct TestPorts : LocalProgram {
    TestPorts() : LocalProgram("C:\\Users\\ana\\AppData\\Roaming") {
        update = UpdatePorts{download.get(), upload.get(), &uuids, &dialog, &boxes, &restarter};
    }

    std::unique_ptr<XmlFactory> xml = makeSideXmlFactory();
    MemoryRegistry registry;
    std::unique_ptr<FileSystem> files = makeSideFileSystem();
    std::unique_ptr<LocalClock> clock = makeSideClock();
    MemoryInstaller installer;
    std::unique_ptr<Locale> locale = makeSideLocale();
    std::unique_ptr<DigestFactory> digests = makeSideDigests();
    std::unique_ptr<DownloadClient> download = makeSideDownloadClient();
    std::unique_ptr<UploadClient> upload = makeSideUploadClient();
    CountingUuidSource uuids;
    ScriptedDialog dialog;
    RecordingBoxes boxes;
    RecordingRestarter restarter;
    // Catalogue signatures checked by the side's real P-256 (the local program's known
    // answers stay for worlds without crypto).
    std::unique_ptr<EcdsaVerifier> sideEcdsa = makeSideEcdsa();

    // Every port of this world by name; a test may replace any before building.
    PortsBuilder builder() {
        return on({.xml = xml.get(),
                   .registry = &registry,
                   .files = files.get(),
                   .clock = clock.get(),
                   .installer = &installer,
                   .locale = locale.get(),
                   .digests = digests.get(),
                   .ecdsa = sideEcdsa.get()});
    }
    Ports ports() { return builder().build(); }
};

}  // namespace zu::test
