#pragma once
// Which machines a setup reaches once the evaluation has switched it on: its channel, the
// machine's pin for the product, a halt, and the share of machines its staged rollout has
// reached by now. A pure decision: the setup's attributes and the machine's facts in, a
// verdict with its reason out. A setup held back is dropped like one nothing switched on.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

// A setup's attributes as the catalogue writes them; none when absent.
struct SetupRolloutAttributes {
    std::optional<std::string> rollout;        // percent of machines, "0" to "100", up to two decimals
    std::optional<std::string> rolloutSalt;    // absent: the setup's name
    std::optional<std::string> rolloutStart;   // "YYYY-MM-DDThh:mm:ssZ"
    std::optional<std::string> rolloutPerDay;  // percent added per whole day since the start
    std::optional<std::string> halted;         // anything but "0" halts
    std::optional<std::string> channel;        // absent: "stable"
    std::optional<std::string> version;        // the product version it brings; "" when that is no version
    std::string name;
};

enum class UpdateRing { Standard, Early, Late };

// What the machine's policy says, and when the evaluation happens.
struct MachineRolloutFacts {
    std::vector<std::string> channels;  // taken besides "stable"
    UpdateRing ring = UpdateRing::Standard;
    std::string pin;  // version prefix for the product; empty: none
    std::int64_t nowUtc = 0;
};

// The machine's bucket (0 to 9999) for a salt; none when the machine has no id.
using BucketOf = std::function<std::optional<int>(const std::string& salt)>;

struct RolloutVerdict {
    bool offered = true;
    std::string reason;  // why it is held back ("halted", "pinned to 3."...); empty when offered
};

// Decides in this order: channel, pin, halt, rollout; the first that holds the setup back
// gives the reason. `bucketOf` is asked only for a setup whose rollout is under 100% today.
RolloutVerdict decideRollout(const SetupRolloutAttributes& setup, const MachineRolloutFacts& machine,
                             const BucketOf& bucketOf);

// Whether the setup carries any of the attributes that stage it (rollout, rolloutStart,
// rolloutPerDay): the rings apply only to those.
bool isStaged(const SetupRolloutAttributes& setup);

// The share of machines offered the setup at `nowUtc`, in hundredths of a percent (0 to
// 10 000), before rings and halts; none when an attribute does not read. Before the start
// it is 0; from the start, rollout + rolloutPerDay per whole day since, at most 10 000.
std::optional<int> effectiveRollout(const SetupRolloutAttributes& setup, std::int64_t nowUtc);

// "25", "2.5", "99.99", "100" as hundredths of a percent; none for anything else ("101",
// "25.125", " 25", "25%", "").
std::optional<int> percentHundredths(std::string_view text);

// Whether `text` is written "dddd-dd-ddTdd:dd:ddZ" (digits where d), whatever the fields hold.
bool hasUtcShape(std::string_view text);

// "2025-03-01T00:00:00Z" as seconds since 1970 UTC; none for anything else.
std::optional<std::int64_t> utcInstant(std::string_view text);

// The policy's ring name ("early", "late", ASCII case ignored, blanks around dropped);
// anything else is the standard ring.
UpdateRing ringNamed(std::string_view text);

// Hundredths of a percent as text: 2500 -> "25", 2550 -> "25.5", 1 -> "0.01".
std::string percentText(int hundredths);

}  // namespace zu
