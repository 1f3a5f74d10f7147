// Which chains an unattended program installs through: something must authenticate what it
// installs, or the machine must say that nothing need.
#include <gtest/gtest.h>

#include "trust/UnattendedChain.h"

namespace zu {
namespace {

TEST(UnattendedChain, InstallsOnlyThroughAnAuthenticatedChain) {
    const std::string http = "http://updates.example/setups", https = "https://updates.example/setups";
    const struct {
        const char* what;
        TrustSettings settings;
        std::vector<std::string> addresses;
        bool allowed;
    } cases[] = {
        {"http, nothing set", {}, {http, https}, false},
        {"an http download", {}, {https, "http://cdn.example/dl?f="}, false},
        {"every address https", {}, {https, "HTTPS://cdn.example/dl?f="}, true},
        {"not an address at all", {}, {"ftp://x/"}, false},
        {"no download address given", {}, {https, ""}, true},
        {"catalogue keys", {.catalogKeys = std::vector<std::string>{}}, {http, http}, true},
        {"signed packages", {.requireSignedPackages = true}, {http, http}, true},
        {"hashes alone authenticate nothing", {.requireHashes = true}, {http, http}, false},
        {"a lab machine", {.allowUnauthenticatedUpdates = true}, {http, http}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(!unauthenticatedChain(c.settings, c.addresses), c.allowed) << c.what;
}

}  // namespace
}  // namespace zu
