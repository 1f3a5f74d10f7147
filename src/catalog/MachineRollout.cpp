/*
 * Binds the pure rollout decision to this machine by reading a setup element's attributes and
 * deciding with facts and buckets cached in the MachineRollout object. Policy and clock are read
 * on the first decision only, so every setup decided by one object is judged at the same instant.
 * The install id is read on the first bucket request, and each salt's bucket is computed once.
 */
#include "catalog/MachineRollout.h"

#include "catalog/RolloutBucket.h"
#include "common/ComError.h"
#include "common/PolicyStore.h"
#include "common/ProductVersion.h"
#include "common/XmlDom.h"
#include "common/LocalClock.h"
#include "state/Ports.h"

namespace zu {

SetupRolloutAttributes rolloutAttributesOf(const XmlNode& setup) {
    SetupRolloutAttributes a;
    a.rollout = setup.getAttribute("rollout");
    a.rolloutSalt = setup.getAttribute("rolloutSalt");
    a.rolloutStart = setup.getAttribute("rolloutStart");
    a.rolloutPerDay = setup.getAttribute("rolloutPerDay");
    a.halted = setup.getAttribute("halted");
    a.channel = setup.getAttribute("channel");
    // The version an update checks; one that is no version is outside every pin.
    try {
        // An empty result leaves version absent, so no pin applies to it; only a thrown ComError
        // gives the empty text.
        if (std::string version = setupVersion(setup); !version.empty()) a.version = std::move(version);
    } catch (const ComError&) {
        a.version = std::string();
    }
    a.name = setup.getAttribute("name").value_or("");
    return a;
}

RolloutVerdict MachineRollout::decide(const XmlNode& setup) {
    // The lambda lets decideRollout ask for a bucket only when it needs one, so setups decided
    // earlier never cause the install id to be read.
    return decideRollout(rolloutAttributesOf(setup), facts(), [this](const std::string& salt) { return bucketOf(salt); });
}

const MachineRolloutFacts& MachineRollout::facts() {
    if (!facts_) {
        const RolloutPolicy policy = ports_.policy.rolloutPolicy(productName_);
        facts_ = MachineRolloutFacts{policy.channels, ringNamed(policy.ring), policy.pin, ports_.clock.nowUtc()};
    }
    return *facts_;
}

std::optional<int> MachineRollout::bucketOf(const std::string& salt) {
    if (!installId_) installId_ = ports_.policy.installId();
    // The outer optional records whether the store was asked, and the inner one whether the
    // machine has an id; a missing id is cached as well.
    if (!*installId_) return std::nullopt;
    const auto known = buckets_.find(salt);
    if (known != buckets_.end()) return known->second;
    const int bucket = rolloutBucket(ports_.digests, ports_.locale, salt, **installId_);
    buckets_.emplace(salt, bucket);
    return bucket;
}

}  // namespace zu
