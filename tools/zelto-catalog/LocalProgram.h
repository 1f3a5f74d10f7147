#pragma once
// The ports the tool hands the control's evaluation besides the machine's own: every
// catalogue request answers one given text, and the evaluation runs as a local program
// would (no page, the machine's default policy, nothing downloaded or verified).
#include <optional>
#include <string>

#include "common/PageSite.h"
#include "common/PolicyStore.h"
#include "common/Shell.h"
#include "common/SignatureVerifier.h"
#include "platform/memory/MemoryWeb.h"

namespace zu::tool {

// Every catalogue request answers `body`, read as a server's answer would be (its charset
// from a byte-order mark or its XML declaration, else UTF-8).
inline MemoryWeb catalogueAnswering(const std::string& body) {
    MemoryWeb web;
    web.anyOther = MemoryWeb::Answer{200, {}, body};
    return web;
}

class FixedShell final : public Shell {
public:
    explicit FixedShell(std::string folder) : folder_(std::move(folder)) {}
    std::string appDataFolder() override { return folder_; }

private:
    std::string folder_;
};

class NoPage final : public PageSite {
public:
    HeldSites heldSites() override { return {}; }
};

// The machine's default policy: no id is read or made, no rollout policy.
class DefaultPolicy final : public PolicyStore {
public:
    TrustSettings read() override { return {}; }
    std::optional<std::string> installId() override { return std::nullopt; }
    RolloutPolicy rolloutPolicy(const std::string&) override { return {}; }
};

class NoSignatures final : public SignatureVerifier {
public:
    PackageSignature verify(const std::string&) override { return {}; }
};

}  // namespace zu::tool
