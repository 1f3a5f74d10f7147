// rollout: over 10 000 machines, the share offered each staged setup is its percentage
// (within 1.5 points), whatever the salt; halted and future setups reach none.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>

#include "RolloutShare.h"

namespace zu::tool {
namespace {

constexpr std::int64_t kNow = 1741608000;  // 2025-03-10T12:00:00Z

// Ids as the packages write them, from a fixed seed: the same machines on every run.
std::function<std::string()> seededIds(unsigned seed) {
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator] {
        const std::uint64_t high = (*generator)(), low = (*generator)();
        char text[40];
        std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                      static_cast<unsigned>(high >> 16 & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                      static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
        return std::string(text);
    };
}

TEST(RolloutShareTest, TenThousandMachinesMatchEachPercentageWithinOnePointAndAHalf) {
    const char* catalogue = R"(<catalog><setups>
<setup id="1" name="a.msi" rollout="1"/>
<setup id="2" name="b.msi" rollout="5"/>
<setup id="3" name="c.msi" rollout="12.5"/>
<setup id="4" name="d.msi" rollout="25" rolloutSalt="primavera"/>
<setup id="5" name="e.msi" rollout="50"/>
<setup id="6" name="f.msi" rollout="10" rolloutPerDay="10" rolloutStart="2025-03-05T12:00:00Z"/>
<setup id="7" name="g.msi" rollout="99.5" channel="beta"/>
<setup id="8" name="h.msi" rollout="50" halted="1"/>
<setup id="9" name="i.msi" rollout="100" rolloutStart="2025-04-01T00:00:00Z"/>
<setup id="10" name="j.msi"/>
</setups></catalog>)";
    const double wanted[] = {1, 5, 12.5, 25, 50, 60, 99.5, 0, 0, 100};
    const auto shares = simulateRollout(catalogue, 10000, kNow, seededIds(26));
    ASSERT_EQ(shares.size(), std::size(wanted));
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const double share = 100.0 * shares[i].offered / shares[i].machines;
        EXPECT_NEAR(share, wanted[i], 1.5) << "setup " << shares[i].id << " (" << shares[i].rule << ")";
    }
    EXPECT_EQ(shares[7].offered, 0);
    EXPECT_EQ(shares[8].offered, 0);
    EXPECT_EQ(shares[9].offered, 10000);
}

TEST(RolloutShareTest, TheReportSaysTheShareAndWhatDecidesIt) {
    const char* catalogue = R"(<catalog><setups>
<setup id="2" name="dic-3.1.msi" rollout="10" rolloutPerDay="5" rolloutStart="2025-03-08T00:00:00Z"/>
<setup id="3" name="dic-3.2.msi" channel="beta" halted="1"/>
<setup id="4" name="dic-help.msi"/>
<setup id="5" name="dic-4.msi" rolloutStart="2025-04-01T00:00:00Z"/>
<setup id="6" name="dic-5.msi" rollout="ten"/>
</setups></catalog>)";
    const std::string report = shareReport(simulateRollout(catalogue, 1000, kNow, seededIds(1)));
    const std::regex shape(
        R"(setup 2 "dic-3\.1\.msi": [0-9]+\.[0-9]{2}% of 1000 machines \(rollout 20% today \(10% from 2025-03-08T00:00:00Z, \+5% a day\)\)
setup 3 "dic-3\.2\.msi": 0\.00% of 1000 machines taking channel beta \(halted\)
setup 4 "dic-help\.msi": 100\.00% of 1000 machines \(not staged\)
setup 5 "dic-4\.msi": 0\.00% of 1000 machines \(starts 2025-04-01T00:00:00Z\)
setup 6 "dic-5\.msi": 0\.00% of 1000 machines \(an attribute does not read: offered to no machine\)
)");
    EXPECT_TRUE(std::regex_match(report, shape)) << report;
    EXPECT_THROW(simulateRollout("<catalog/>", 10, kNow, seededIds(1)), std::runtime_error);
}

TEST(RolloutShareTest, RandomIdsHaveTheFormThePackagesWrite) {
    const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
    const std::string a = randomInstallId(), b = randomInstallId();
    EXPECT_TRUE(std::regex_match(a, guid)) << a;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zu::tool
