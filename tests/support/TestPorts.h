#pragma once
// A full set of ports for core tests: fakes where the test scripts the world, the side's
// real adapters where the behaviour of the platform is the point.
#include <memory>

#include "common/Strings.h"
#include "state/Ports.h"
#include "platform/memory/FixedWallClock.h"
#include "platform/memory/MemoryInstaller.h"
#include "platform/memory/MemorySeenSerials.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeTrust.h"
#include "platform/memory/MemoryRegistry.h"
#include "fakes/RecordingBoxes.h"
#include "fakes/ScriptedDialog.h"
#include "platform/memory/MemoryWeb.h"
#include "support/SidePorts.h"
#include "support/SideTransfers.h"
#include "update/UpdatePorts.h"

namespace zu::test {

struct TestPorts {
    std::unique_ptr<XmlFactory> xml = makeSideXmlFactory();
    MemoryWeb http;
    MemoryRegistry registry;
    std::unique_ptr<FileSystem> files = makeSideFileSystem();
    std::unique_ptr<LocalClock> clock = makeSideClock();
    MemoryInstaller installer;
    FakeShell shell{"C:\\Users\\ana\\AppData\\Roaming"};
    BuiltinStrings strings;
    std::unique_ptr<Locale> locale = makeSideLocale();
    // The update run: the side's HTTP adapters, a scripted dialog, recorded boxes.
    std::unique_ptr<DownloadClient> download = makeSideDownloadClient();
    std::unique_ptr<UploadClient> upload = makeSideUploadClient();
    CountingUuidSource uuids;
    ScriptedDialog dialog;
    RecordingBoxes boxes;
    RecordingRestarter restarter;
    UpdatePorts update{download.get(), upload.get(), &uuids, &dialog, &boxes, &restarter};
    FixedPageSite site;
    FixedPolicyStore policy;
    std::unique_ptr<DigestFactory> digests = makeSideDigests();
    FixedSignatures signatures;
    std::unique_ptr<EcdsaVerifier> ecdsa = makeSideEcdsa();
    MemorySeenSerials seenSerials;
    FixedWallClock wallClock;

    Ports ports() {
        return Ports{*xml,      http, registry, *files, *clock,   installer, shell,     strings,
                     *locale,   update, site,   policy, *digests, signatures, *ecdsa, seenSerials, wallClock};
    }
};

}  // namespace zu::test
