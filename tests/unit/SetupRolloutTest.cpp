// Which machines a switched-on setup reaches: channel, pin, halt, staged rollout and the
// rings, as one table of decisions; the readings of the attributes; the bucket of a machine
// as known vectors (computed elsewhere), on this side's digest and text encoding.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog/RolloutBucket.h"
#include "catalog/SetupRollout.h"
#include "support/SidePorts.h"

namespace zu {
namespace {

constexpr std::int64_t kNow = 1741608000;  // 2025-03-10T12:00:00Z
// Seconds in a day; the ramp counts only whole days since the start.
constexpr std::int64_t kDay = 86400;

// Builds the attributes as the catalogue's raw texts; the name is set because the bucket salt
// falls back to it.
struct StagedSetup {
    SetupRolloutAttributes a;
    StagedSetup() { a.name = "dic-3.1.msi"; }
    // The comma expression assigns and then yields *this, so setters chain.
    StagedSetup& rollout(const char* v) { return a.rollout = v, *this; }
    StagedSetup& salt(const char* v) { return a.rolloutSalt = v, *this; }
    StagedSetup& start(const char* v) { return a.rolloutStart = v, *this; }
    StagedSetup& perDay(const char* v) { return a.rolloutPerDay = v, *this; }
    StagedSetup& halted(const char* v) { return a.halted = v, *this; }
    StagedSetup& channel(const char* v) { return a.channel = v, *this; }
    StagedSetup& version(const char* v) { return a.version = v, *this; }
};

struct Machine {
    MachineRolloutFacts f;
    // Every machine sees the same fixed now, so start times and ramps decide the same on every
    // run.
    Machine() { f.nowUtc = kNow; }
    Machine& channels(std::vector<std::string> v) { return f.channels = std::move(v), *this; }
    Machine& ring(UpdateRing r) { return f.ring = r, *this; }
    Machine& pin(const char* p) { return f.pin = p, *this; }
};

// Checks run in the order channel, pin, halt, rollout, and the first that fails gives the reason,
// as the channel-before-halt and pin-before-halt cases show.
TEST(SetupRolloutTest, DecidesChannelPinHaltAndRolloutInThatOrder) {
    // 2025-03-07T11:00:00Z: three whole days and an hour before kNow; 2025-03-07T13:00:00Z: not yet three.
    const char* threeDaysAgo = "2025-03-07T11:00:00Z";
    // Two hours later than threeDaysAgo, leaving only two whole days before kNow, so the ramp
    // reaches 10 + 2 * 10 = 30 percent, 3000 hundredths.
    const char* almostThree = "2025-03-07T13:00:00Z";
    // A pin is a plain text prefix of the version, so 30.1 breaks the pin 3.; halted is any value
    // but 0; an empty channel is never taken, while stable is taken without being listed.
    struct Case {
        const char* what;
        StagedSetup setup;
        Machine machine;
        std::optional<int> bucket;  // the machine's bucket; none: no id
        const char* reason;         // "" when offered
    };
    // A percentage becomes hundredths and a bucket is offered only when below it: 25 gives 2500,
    // so 2499 passes and 2500 is refused. With a start and a per-day step, three whole days give
    // 10 + 3 * 10 = 40 percent, 4000; 50 + 3 * 30 passes 100 and stops there, needing no id. The
    // early ring ignores percentage and start but not a halt; the late ring waits until the figure
    // is 100, as 40 + 3 * 20 reaches.
    const Case cases[] = {
        {"nothing staged", StagedSetup(), Machine(), 9999, ""},
        {"bucket just below", StagedSetup().rollout("25"), Machine(), 2499, ""},
        {"bucket at the percentage", StagedSetup().rollout("25"), Machine(), 2500, "rollout: bucket 2500 >= 2500"},
        {"hundredths", StagedSetup().rollout("0.01"), Machine(), 0, ""},
        {"hundredths, one above", StagedSetup().rollout("0.01"), Machine(), 1, "rollout: bucket 1 >= 1"},
        {"zero", StagedSetup().rollout("0"), Machine(), 0, "rollout: bucket 0 >= 0"},
        {"whole rollout needs no id", StagedSetup().rollout("100"), Machine(), std::nullopt, ""},
        {"no id", StagedSetup().rollout("50"), Machine(), std::nullopt, "rollout: no install id"},
        {"halted", StagedSetup().halted("1"), Machine(), 0, "halted"},
        {"halted, any value but 0", StagedSetup().halted("yes"), Machine(), 0, "halted"},
        {"not halted", StagedSetup().halted("0"), Machine(), 0, ""},
        {"halted, early ring", StagedSetup().rollout("100").halted("1"), Machine().ring(UpdateRing::Early), 0, "halted"},
        {"channel not taken", StagedSetup().channel("beta"), Machine(), 0, "channel beta not taken"},
        {"channel taken, any case", StagedSetup().channel("beta"), Machine().channels({"Beta"}), 0, ""},
        {"stable, any case", StagedSetup().channel("STABLE"), Machine(), 0, ""},
        {"empty channel", StagedSetup().channel(""), Machine().channels({"beta"}), 0, "channel  not taken"},
        {"channel before halt", StagedSetup().channel("beta").halted("1"), Machine(), 0, "channel beta not taken"},
        {"pin kept", StagedSetup().version("3.1.2"), Machine().pin("3."), 0, ""},
        {"pin broken", StagedSetup().version("4.0"), Machine().pin("3."), 0, "pinned to 3."},
        {"pin is a prefix of the text", StagedSetup().version("30.1"), Machine().pin("3."), 0, "pinned to 3."},
        {"pin without version", StagedSetup(), Machine().pin("3."), 0, ""},
        {"pin, a version that is no version", StagedSetup().version(""), Machine().pin("3."), 0, "pinned to 3."},
        {"pin before halt", StagedSetup().version("4.0").halted("1"), Machine().pin("3."), 0, "pinned to 3."},
        {"before the start", StagedSetup().rollout("100").start("2025-03-11T00:00:00Z"), Machine(), 0,
         "rollout: starts 2025-03-11T00:00:00Z"},
        {"at the start", StagedSetup().rollout("10").start("2025-03-10T12:00:00Z"), Machine(), 999, ""},
        {"ramp, three days", StagedSetup().rollout("10").perDay("10").start(threeDaysAgo), Machine(), 3999, ""},
        {"ramp, three days, above", StagedSetup().rollout("10").perDay("10").start(threeDaysAgo), Machine(), 4000,
         "rollout: bucket 4000 >= 4000"},
        {"ramp counts whole days", StagedSetup().rollout("10").perDay("10").start(almostThree), Machine(), 3000,
         "rollout: bucket 3000 >= 3000"},
        {"ramp stops at 100", StagedSetup().rollout("50").perDay("30").start(threeDaysAgo), Machine(), std::nullopt, ""},
        {"per day without a start", StagedSetup().rollout("10").perDay("50"), Machine(), 1000, "rollout: bucket 1000 >= 1000"},
        {"early ring, any percentage", StagedSetup().rollout("0"), Machine().ring(UpdateRing::Early), 9999, ""},
        {"early ring, before the start", StagedSetup().start("2030-01-01T00:00:00Z"), Machine().ring(UpdateRing::Early), 0, ""},
        {"late ring, under 100", StagedSetup().rollout("10").perDay("10").start(threeDaysAgo), Machine().ring(UpdateRing::Late),
         0, "rollout: ring late waits for 100% (now 40%)"},
        {"late ring, reached 100", StagedSetup().rollout("40").perDay("20").start(threeDaysAgo),
         Machine().ring(UpdateRing::Late), 9999, ""},
        {"late ring, nothing staged", StagedSetup(), Machine().ring(UpdateRing::Late), 0, ""},
        {"rollout that does not read", StagedSetup().rollout("10%"), Machine(), 0, "rollout: rollout \"10%\" is not a percentage"},
        {"start that does not read", StagedSetup().start("2025-03-01 00:00:00"), Machine(), 0,
         "rollout: rolloutStart \"2025-03-01 00:00:00\" is not a UTC time YYYY-MM-DDThh:mm:ssZ"},
        {"per day that does not read", StagedSetup().perDay("-5"), Machine(), 0,
         "rollout: rolloutPerDay \"-5\" is not a percentage"},
        {"salt alone stages nothing", StagedSetup().salt("x"), Machine(), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // The bucket callback ignores the salt it is given and answers the case's bucket, none
        // standing for a machine without an install id.
        const RolloutVerdict verdict =
            decideRollout(c.setup.a, c.machine.f, [&](const std::string&) { return c.bucket; });
        EXPECT_EQ(verdict.reason, c.reason) << c.what;
        // A verdict is an offer exactly when its reason is empty.
        EXPECT_EQ(verdict.offered, *c.reason == '\0') << c.what;
    }
}

// The bucket is asked for only when a percentage under 100 is left to compare after channel, halt
// and start have passed.
TEST(SetupRolloutTest, TheBucketIsAskedOnlyWhenNeededAndForTheSaltOrElseTheName) {
    std::vector<std::string> asked;
    // Records each salt asked for and answers bucket 0.
    const BucketOf bucketOf = [&](const std::string& salt) -> std::optional<int> {
        asked.push_back(salt);
        return 0;
    };
    const Machine machine;
    for (const StagedSetup& quiet : {StagedSetup(), StagedSetup().rollout("100"), StagedSetup().halted("1").rollout("5"),
                               StagedSetup().channel("beta").rollout("5"), StagedSetup().rollout("5").start("2030-01-01T00:00:00Z")})
        decideRollout(quiet.a, machine.f, bucketOf);
    EXPECT_TRUE(asked.empty());
    decideRollout(StagedSetup().rollout("5").a, machine.f, bucketOf);
    // The salt, when given, replaces the setup name as what the bucket is taken for.
    decideRollout(StagedSetup().rollout("5").salt("primavera").a, machine.f, bucketOf);
    EXPECT_EQ(asked, (std::vector<std::string>{"dic-3.1.msi", "primavera"}));
}

TEST(SetupRolloutTest, AttributesReadAsWritten) {
    // A percentage is digits up to 100 with at most two decimals, read as hundredths; no sign,
    // space, exponent, percent sign or bare point is accepted.
    const std::pair<const char*, std::optional<int>> percents[] = {
        {"0", 0}, {"25", 2500}, {"2.5", 250}, {"99.99", 9999}, {"100", 10000}, {"100.00", 10000}, {"0.01", 1},
        {"101", std::nullopt}, {"100.01", std::nullopt}, {"25.125", std::nullopt}, {" 25", std::nullopt},
        {"25%", std::nullopt}, {"", std::nullopt}, {".5", std::nullopt}, {"5.", std::nullopt}, {"-1", std::nullopt},
        {"1e2", std::nullopt}};
    for (const auto& [text, hundredths] : percents) EXPECT_EQ(percentHundredths(text), hundredths) << text;

    // Instants are exactly YYYY-MM-DDThh:mm:ssZ with an upper-case Z, checked against the
    // calendar: the 29th of February only in a leap year, hours up to 23.
    const std::pair<const char*, std::optional<std::int64_t>> instants[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2025-03-10T12:00:00Z", kNow},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-03-10T24:00:00Z", std::nullopt},
        {"2025-03-10T12:00:00z", std::nullopt},
        {"2025-03-10T12:00:00", std::nullopt},
        {"2025-3-10T12:00:00Z", std::nullopt},
        {"2025-03-10 12:00:00Z", std::nullopt},
    };
    for (const auto& [text, instant] : instants) EXPECT_EQ(utcInstant(text), instant) << text;

    // Ring names are trimmed and matched without case; anything else, empty included, is the
    // standard ring.
    EXPECT_EQ(ringNamed(" Early "), UpdateRing::Early);
    EXPECT_EQ(ringNamed("LATE"), UpdateRing::Late);
    EXPECT_EQ(ringNamed("lately"), UpdateRing::Standard);
    EXPECT_EQ(ringNamed(""), UpdateRing::Standard);

    // Hundredths print with trailing zeros dropped: 2550 is 25.5 while 2505 keeps its zero as
    // 25.05.
    for (const auto& [hundredths, text] : {std::pair{2500, "25"}, {2550, "25.5"}, {2505, "25.05"}, {1, "0.01"}, {0, "0"}})
        EXPECT_EQ(percentText(hundredths), text);
    // Thirty days on, 10 + 30 * 10 is 310 percent, capped at 10000 hundredths.
    EXPECT_EQ(effectiveRollout(StagedSetup().rollout("10").perDay("10").start("2025-03-07T11:00:00Z").a, kNow + 30 * kDay),
              10000);
}

// Vectors computed independently (Python's hashlib over the UTF-8 text salt + ":" + id).
TEST(RolloutBucketTest, KnownVectors) {
    // The digest and text encoding are this side's own, so the vectors check the bucket on the
    // platform the tests run on.
    const auto digests = test::makeSideDigests();
    const auto locale = test::makeSideLocale();
    const struct {
        const char* saltUtf8;
        const char* id;
        int bucket;
    } vectors[] = {
        {"dic-3.1.msi", "{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}", 1574},
        {"dic-3.1.msi", "{6f1c2a3b-0d4e-4f51-9a62-7b8c9da0e1f2}", 3943},  // the id as stored: case counts
        {"Dicion\xc3\xa1rio 3.1", "{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}", 972},
        {"", "{00000000-0000-0000-0000-000000000000}", 1867},  // leading bytes d7f5fa6b: the top bit set
        {"primavera-2025", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", 3888},
        {"atualiza\xc3\xa7\xc3\xa3o", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", 2558},
    };
    for (const auto& v : vectors) {
        // The salt as the core holds it on this side (the ANSI code page under Windows).
        const std::string salt = locale->decodeText(v.saltUtf8, "utf-8");
        // The result is the figure decideRollout compares with the rollout in hundredths, so a
        // bucket of 1574 is offered from 15.75 percent up.
        EXPECT_EQ(rolloutBucket(*digests, *locale, salt, v.id), v.bucket) << v.saltUtf8 << ":" << v.id;
    }
}

}  // namespace
}  // namespace zu
