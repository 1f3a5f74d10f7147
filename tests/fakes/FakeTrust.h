#pragma once
// Trust ports as a test sets them: the page (none by default: a local program), the
// machine's settings, and the signature verdict every package gets.
#include <optional>
#include <string>

#include "common/PageSite.h"
#include "common/PolicyStore.h"
#include "common/SignatureVerifier.h"

namespace zu::test {

struct FixedPageSite final : PageSite {
    std::optional<std::string> url;
    bool gated = false;  // without a page: requests follow the allow-list
    std::optional<std::string> pageUrl() override { return url; }
    bool gatedWithoutPage() const override { return gated; }
};

struct FixedPolicyStore final : PolicyStore {
    TrustSettings settings;
    TrustSettings read() override { return settings; }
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
