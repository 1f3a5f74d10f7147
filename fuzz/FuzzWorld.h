#pragma once
// The world a fuzz target runs the control in: the pugixml DOM, a catalogue server that
// answers every request with the fuzz input, the in-memory machine (registry, files behind
// a guard, installer, UTC), a scripted dialog, and transfers that never leave the process.
#include <memory>
#include <string>

#include "DownloadFolderGuard.h"
#include "common/TransferPorts.h"
#include "fakes/RecordingBoxes.h"
#include "fakes/ScriptedDialog.h"
#include "platform/memory/LocalProgram.h"
#include "platform/memory/MemoryInstaller.h"
#include "platform/memory/MemoryRegistry.h"
#include "platform/memory/UtcClock.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/PortableSystem.h"
#include "platform/portable/PugiXmlDom.h"
#include "state/ControlState.h"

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

// A local program (no page, the default policy, unsigned packages) on that machine.
struct FuzzWorld : LocalProgram {
    explicit FuzzWorld(std::string catalogue) : LocalProgram(kAppData) {
        http.anyOther = MemoryWeb::Answer{200, {}, std::move(catalogue)};  // every catalogue request
        update = UpdatePorts{&download, &upload, &uuids, &dialog, &boxes, &restarter};
    }

    PugiXmlFactory xml;
    MemoryRegistry registry;
    DownloadFolderGuard files{kAppData};
    UtcClock clock;  // every catalogued file is read in UTC, no zone file needed
    MemoryInstaller installer;
    Utf8Locale locale;
    OpenSslDigests digests;
    FixedDownload download;
    AcceptingUpload upload;
    test::CountingUuidSource uuids;
    test::ScriptedDialog dialog;
    test::RecordingBoxes boxes;
    test::RecordingRestarter restarter;

    Ports ports() {
        return on({.xml = &xml,
                   .registry = &registry,
                   .files = &files,
                   .clock = &clock,
                   .installer = &installer,
                   .locale = &locale,
                   .digests = &digests})
            .build();
    }
};

}  // namespace zu::fuzz
