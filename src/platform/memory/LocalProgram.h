#pragma once
// A program that runs the control on its own machine, without a page: the tests, the fuzz
// targets, the benchmarks and the catalogue tool. Its ports answer as they are set: the
// application-data folder it was given, no page (unless a test gives one), the machine's
// trust settings as set (none: the defaults), one signature verdict for every package,
// catalogue signatures against a table of known answers (none: every one refused), the
// accepted serials in memory, a calendar that says what it is told, catalogues from the web
// in memory, the strings compiled in. The machine itself (DOM,
// registry, files, clocks, installer, locale, digests) and the update run's ports are the
// caller's, given by name to on().
#include <optional>
#include <string>
#include <vector>

#include "common/PageSite.h"
#include "common/PolicyStore.h"
#include "common/Shell.h"
#include "common/SignatureVerifier.h"
#include "common/Strings.h"
#include "platform/memory/FixedWallClock.h"
#include "platform/memory/KnownAnswerEcdsa.h"
#include "platform/memory/MemorySeenSerials.h"
#include "platform/memory/MemoryWeb.h"
#include "state/Ports.h"
#include "state/UpdatePorts.h"

namespace zu {

class FixedShell final : public Shell {
public:
    explicit FixedShell(std::string folder = {}) : folder(std::move(folder)) {}
    std::string appDataFolder() override {
        ++calls;
        return folder;
    }
    std::string folder;
    int calls = 0;
};

struct FixedPageSite final : PageSite {
    // A container whose document has this address; none: the control holds no site.
    std::optional<std::string> url;
    // The sites in full, when set (`url` is then not read).
    std::optional<HeldSites> held;
    HeldSites heldSites() override {
        if (held) return *held;
        if (!url) return {};
        return {SiteAddresses{url, std::nullopt}, std::nullopt};
    }
    bool gated = false;  // never naming a page: requests follow the allow-list
    bool gatedWithoutPage() const override { return gated; }
};

struct FixedPolicyStore final : PolicyStore {
    TrustSettings settings;
    std::optional<std::string> id;  // the machine's InstallId; none: it has none and none can be made
    RolloutPolicy rollout;
    std::vector<std::string> pinsAskedFor;
    int idReads = 0;
    TrustSettings read() override { return settings; }
    std::optional<std::string> installId() override {
        ++idReads;
        return id;
    }
    RolloutPolicy rolloutPolicy(const std::string& productName) override {
        pinsAskedFor.push_back(productName);
        return rollout;
    }
};

struct FixedSignatures final : SignatureVerifier {
    PackageSignature answer;  // by default: unsigned
    int calls = 0;
    PackageSignature verify(const std::string&) override {
        ++calls;
        return answer;
    }
};

struct LocalProgram {
    explicit LocalProgram(std::string appData) : shell(std::move(appData)) {}

    MemoryWeb http;
    FixedShell shell;
    BuiltinStrings strings;
    UpdatePorts update;  // none until the caller gives them (a run needs every one)
    FixedPageSite site;
    FixedPolicyStore policy;
    FixedSignatures signatures;
    KnownAnswerEcdsa ecdsa;
    MemorySeenSerials seenSerials;
    FixedWallClock wallClock;

    // The ports of this program on `machine`: every port `machine` sets (the DOM, registry,
    // files, clock, installer, locale, digests; any other it replaces), this program's for
    // the rest.
    PortsBuilder on(PortsBuilder machine) {
        fill(machine.http, http);
        fill(machine.shell, shell);
        fill(machine.strings, strings);
        fill(machine.update, update);
        fill(machine.site, site);
        fill(machine.policy, policy);
        fill(machine.signatures, signatures);
        fill(machine.ecdsa, ecdsa);
        fill(machine.seenSerials, seenSerials);
        fill(machine.wallClock, wallClock);
        return machine;
    }

private:
    template <class Port, class Mine>
    static void fill(Port*& port, Mine& mine) {
        if (port == nullptr) port = &mine;
    }
};

}  // namespace zu
