#pragma once
// The rollout rules bound to this machine for one evaluation: the policy read once, when a
// setup first needs it; the machine's id asked only for a setup staged under 100% today (the
// store may have to make it); each salt's bucket computed once.
#include <map>
#include <optional>
#include <string>

#include "catalog/SetupRollout.h"

namespace zu {

class XmlNode;
struct Ports;

// The attributes of a `setup` element that the rules read.
SetupRolloutAttributes rolloutAttributesOf(const XmlNode& setup);

class MachineRollout {
public:
    // `productName` chooses the machine's pin.
    MachineRollout(const Ports& ports, std::string productName) : ports_(ports), productName_(std::move(productName)) {}

    RolloutVerdict decide(const XmlNode& setup);

private:
    const MachineRolloutFacts& facts();
    std::optional<int> bucketOf(const std::string& salt);

    const Ports& ports_;
    std::string productName_;
    std::optional<MachineRolloutFacts> facts_;
    std::optional<std::optional<std::string>> installId_;
    std::map<std::string, int> buckets_;
};

}  // namespace zu
