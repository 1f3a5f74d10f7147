#pragma once
// Trust ports as a test sets them: the page (none by default: a local program), the
// machine's settings, and the signature verdict every package gets.
#include <optional>
#include <string>
#include <vector>

#include "common/PageSite.h"
#include "common/PolicyStore.h"
#include "common/SignatureVerifier.h"

namespace zu::test {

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
    PackageSignature answer;
    int calls = 0;
    PackageSignature verify(const std::string&) override {
        ++calls;
        return answer;
    }
};

}  // namespace zu::test
