#pragma once
// The world a fuzz target runs the control in: the pugixml DOM, a catalogue server that
// answers every request with the fuzz input, the in-memory machine (registry, files behind
// a guard, installer, UTC), a scripted dialog, and transfers that never leave the process.
#include <memory>
#include <string>

#include "DownloadFolderGuard.h"
#include "platform/memory/FixedWallClock.h"
#include "platform/memory/KnownAnswerEcdsa.h"
#include "platform/memory/MemoryInstaller.h"
#include "platform/memory/MemorySeenSerials.h"
#include "platform/memory/MemoryRegistry.h"
#include "platform/memory/MemoryWeb.h"
#include "platform/memory/UtcClock.h"
#include "common/Strings.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeTrust.h"
#include "fakes/RecordingBoxes.h"
#include "fakes/ScriptedDialog.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/PortableSystem.h"
#include "platform/portable/PugiXmlDom.h"
#include "state/ControlState.h"
#include "state/Ports.h"
#include "update/TransferPorts.h"
#include "update/UpdatePorts.h"

namespace zu::fuzz {

inline constexpr const char* kAppData = "C:\\Users\\ana\\AppData\\Roaming";

class FixedDownload final : public DownloadClient {
    class Response final : public DownloadResponse {
    public:
        int status() const override { return 200; }
        std::int64_t declaredLength() const override { return static_cast<std::int64_t>(sizeof kBody - 1); }
        std::size_t read(char* buffer, std::size_t max) override {
            const std::size_t n = std::min(max, sizeof kBody - 1 - at_);
            std::copy(kBody + at_, kBody + at_ + n, buffer);
            at_ += n;
            return n;
        }
        std::string header(const std::string&) const override { return {}; }
        bool resendWithCredentials() override { return false; }

    private:
        static constexpr char kBody[] = "package bytes";
        std::size_t at_ = 0;
    };

public:
    std::unique_ptr<DownloadResponse> open(const WebAddress&, const std::string&, TransferWait*) override {
        return std::make_unique<Response>();
    }
};

class AcceptingUpload final : public UploadClient {
    class Connection final : public UploadConnection {
    public:
        bool begin() override { return true; }
        std::size_t write(const void*, std::size_t count) override { return count; }
        std::uint32_t end() override { return 0; }
        int status() const override { return 200; }
    };

public:
    std::unique_ptr<UploadConnection> open(const UploadRequest&) override { return std::make_unique<Connection>(); }
};

struct FuzzWorld {
    explicit FuzzWorld(std::string catalogue) { http.anyOther = MemoryWeb::Answer{200, {}, std::move(catalogue)}; }

    PugiXmlFactory xml;
    MemoryWeb http;  // every catalogue request answers the catalogue under test
    MemoryRegistry registry;
    DownloadFolderGuard files{kAppData};
    UtcClock clock;  // every catalogued file is read in UTC, no zone file needed
    MemoryInstaller installer;
    test::FakeShell shell{kAppData};
    BuiltinStrings strings;
    Utf8Locale locale;
    FixedDownload download;
    AcceptingUpload upload;
    test::CountingUuidSource uuids;
    test::ScriptedDialog dialog;
    test::RecordingBoxes boxes;
    test::RecordingRestarter restarter;
    UpdatePorts update{&download, &upload, &uuids, &dialog, &boxes, &restarter};
    test::FixedPageSite site;  // no page: a local program drives the control
    test::FixedPolicyStore policy;
    OpenSslDigests digests;
    test::FixedSignatures signatures;
    KnownAnswerEcdsa ecdsa;
    MemorySeenSerials seenSerials;
    FixedWallClock wallClock;

    Ports ports() {
        return Ports{xml,    http,   registry, files,  clock,   installer, shell,     strings,
                     locale, update, site,     policy, digests, signatures, ecdsa, seenSerials, wallClock};
    }
};

}  // namespace zu::fuzz
