// Which page the control answers to as a container gives, changes and takes away its
// sites: sequences of the sites held, and after each whether the page may drive it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/memory/LocalProgram.h"
#include "state/PageMemory.h"
#include "trust/TrustPolicy.h"

namespace zu {
namespace {

using Address = std::optional<std::string>;

// kListed matches the first entry, kListedToo only the wildcard one, and kRogue neither.
const std::vector<std::string> kList = {"https://updates.example.com", "https://*.vendor.pt"};
const std::string kListed = "https://updates.example.com/update.html";
const std::string kListedToo = "https://cdn.vendor.pt/portal.html";
const std::string kRogue = "https://rogue.example/frame.html";

// The site of a container that embeds the control.
HeldSites embedded(Address document, Address browser = std::nullopt) {
    // embedded fills the first member of HeldSites (the embedding container's addresses), scripted
    // the second; a browser address is optional only for embedded.
    return {SiteAddresses{std::move(document), std::move(browser)}, std::nullopt};
}
// The site of an object that a script created: the creating document and the browser.
HeldSites scripted(Address document, Address browser) {
    return {std::nullopt, SiteAddresses{std::move(document), std::move(browser)}};
}
// kNoSite holds neither member, as when the container takes its site away; kContainerWithoutPage
// is a site whose document address is absent.
const HeldSites kNoSite{};
const HeldSites kContainerWithoutPage = embedded(std::nullopt);

// One change of sites and whether mayDrive must hold right after it.
struct Step {
    HeldSites sites;
    bool drives;
};

struct SitingCase {
    const char* what;
    std::vector<Step> steps;
};

// A single PageMemory is carried through each case's steps, so a verdict can depend on earlier
// ones: a control once sited by a page is refused when its site is taken away, while one never
// sited by a page always drives.
TEST(PageMemoryTest, ASitedControlAnswersToTheMostRecentPageAndStaysAPagesControl) {
    const SitingCase cases[] = {
        {"never a page: a local program", {{kNoSite, true}, {kContainerWithoutPage, true}, {kNoSite, true}}},
        {"unlisted page, then its site taken away", {{embedded(kRogue), false}, {kNoSite, false}}},
        {"listed page, its site taken away, then given back",
         {{embedded(kListed), true}, {kNoSite, false}, {embedded(kListed), true}}},
        {"the most recent page counts", {{embedded(kListed), true}, {embedded(kRogue), false}, {embedded(kListed), true}}},
        {"unlisted page, then a container that names no page", {{embedded(kRogue), false}, {kContainerWithoutPage, false}}},
        {"listed page, then a container that names no page", {{embedded(kListed), true}, {kContainerWithoutPage, true}}},
        {"script-created control of an unlisted page, its site taken away",
         {{scripted(kRogue, kRogue), false}, {kNoSite, false}}},
    };
    for (const SitingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store and memory for each case keep one case's history out of the next.
        FixedPolicyStore store;
        store.settings.allowedOrigins = kList;
        PageMemory memory;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(TrustPolicy(memory.judge(c.steps[i].sites), store).mayDrive(), c.steps[i].drives) << "step " << i;
    }
}

// One step per case, showing precedence: the document address over the browser's, the browser's
// only when the document address is absent, an empty address refused rather than replaced, a
// script-created control needing both addresses listed, and an embedding site preferred over a
// script's.
TEST(PageMemoryTest, AScriptCreatedControlAnswersToItsCreatingDocumentAndTheBrowser) {
    const struct {
        const char* what;
        HeldSites sites;
        bool drives;
    } cases[] = {
        {"embedded in a listed frame of an unlisted page: the frame's document", embedded(kListed, kRogue), true},
        {"embedded, no document: the browser's page", embedded(std::nullopt, kListed), true},
        {"embedded, a document that will not tell its address", embedded("", kListed), false},
        {"created in an unlisted frame of a listed page", scripted(kRogue, kListed), false},
        {"created in a listed frame of an unlisted page", scripted(kListed, kRogue), false},
        {"created where both are listed", scripted(kListed, kListedToo), true},
        {"created where the document cannot be known: the browser's page", scripted(std::nullopt, kListed), true},
        {"created, a document that will not tell its address", scripted("", kListed), false},
        {"an embedding container's page before a script's",
         {SiteAddresses{kListed, std::nullopt}, SiteAddresses{kRogue, kRogue}}, true},
    };
    for (const auto& c : cases) {
        FixedPolicyStore store;
        store.settings.allowedOrigins = kList;
        PageMemory memory;
        EXPECT_EQ(TrustPolicy(memory.judge(c.sites), store).mayDrive(), c.drives) << c.what;
    }
}

}  // namespace
}  // namespace zu
