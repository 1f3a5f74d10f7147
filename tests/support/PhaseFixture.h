/*
 * Gives each phase test a fresh set of collaborators, built as fixture members, and bundles them
 * into PhaseServices by reference, so those services stay valid only while the fixture lives.
 * Members initialize in declaration order, which puts policy ahead of gate, whose trust policy is
 * built from it. Helpers build paths in the temporary folder, read files back through the side's
 * file system, and register setup items on the job.
 */
#pragma once
// What the phase tests share: a local HTTP server, a temporary download folder, the
// side's file system and transfer adapters, and recorded boxes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/Strings.h"
#include "platform/memory/MemoryInstaller.h"
#include "platform/memory/LocalProgram.h"
#include "platform/memory/ManualClock.h"
#include "fakes/RecordingBoxes.h"
#include "fakes/RecordingSink.h"
#include "support/SidePorts.h"
#include "support/SideTransfers.h"
#include "support/TestHttpServer.h"
#include "trust/TrustPolicy.h"
#include "update/Phases.h"
#include "common/WorkLists.h"

namespace zu::test {

class PhaseFixture : public ::testing::Test {
protected:
    TestHttpServer server;
    TempFolder folder;
    BuiltinStrings strings;
    std::unique_ptr<FileSystem> files = makeSideFileSystem();
    MemoryInstaller installer;
    // Both clients get a 1500 ms time-out instead of the default kTransferTimeout.
    std::unique_ptr<DownloadClient> download = makeSideDownloadClient(std::chrono::milliseconds(1500));
    std::unique_ptr<UploadClient> upload = makeSideUploadClient(std::chrono::milliseconds(1500));
    CountingUuidSource uuids;
    RecordingBoxes boxes;
    RecordingRestarter restarter;
    RecordingSink sink;
    FixedPolicyStore policy;
    // The run's trust policy: a local program's, unless a test starts the run from a page.
    std::optional<TrustPolicy> gate{std::in_place, HostPage(), policy};
    // emplace destroys the current policy and builds one for the page URL in the same optional.
    void runFromPage(const std::string& url) { gate.emplace(HostPage::at({url}), policy); }
    std::unique_ptr<DigestFactory> digests = makeSideDigests();
    FixedSignatures signatures;
    ManualClock clock;
    SetupItemList setups;
    UploadItemList uploads;
    UpdateJob job{"ProdutoX"};

    PhaseServices services() {
        return PhaseServices{strings, *files, installer, *download, *upload, uuids, boxes, restarter,
                             *gate,   *digests, signatures, policy.settings, clock};
    }

    std::string localPath(const std::string& name) const { return folder.path() + "\\" + name; }
    bool exists(const std::string& path) const { return files->findFirst(path).has_value(); }
    std::string contents(const std::string& path) const {
        const auto entry = files->findFirst(path);
        // A missing or zero-size file yields "" without being mapped.
        if (!entry || entry->size == 0) return {};
        auto mapped = files->mapReadOnly(path);
        return std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size());
    }

    SetupItem& addSetup(const std::string& name, const std::string& url, int sizeKb, const std::string& args = {}) {
        auto item = std::make_unique<SetupItem>();
        item->fileName = name;
        item->localPath = localPath(name);
        item->url = url;
        item->sizeKb = sizeKb;
        item->args = args;
        SetupItem& ref = *item;
        setups.append(std::move(item));
        // job.setupItems points at the fixture's list; the returned reference stays valid because
        // the list owns the heap-allocated item.
        job.setupItems = &setups;
        return ref;
    }
};

}  // namespace zu::test
