/*
 * Estimates the share of machines each setup reaches by running the control's rollout decision
 * over generated install ids. simulateRollout reads each setup's rollout attributes once. For each
 * id it builds a bucket function keyed on that id and asks decideRollout about every setup,
 * counting the offers. ruleOf gives the reason shown beside each share, and shareReport prints the
 * lines.
 */
#include "RolloutShare.h"

#include <cstdio>
#include <random>
#include <sstream>
#include <stdexcept>

#include "catalog/MachineRollout.h"
#include "catalog/RolloutBucket.h"
#include "catalog/SetupRollout.h"
#include "common/XmlDom.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/PortableSystem.h"
#include "platform/portable/PugiXmlDom.h"

namespace zu::tool {
namespace {

// What decides the share of a setup at `nowUtc`.
std::string ruleOf(const SetupRolloutAttributes& a, std::int64_t nowUtc) {
    // The first matching case names the rule, so a halt wins over everything; any value but "0"
    // counts as halted.
    if (a.halted && *a.halted != "0") return "halted";
    if (!isStaged(a)) return "not staged";
    const auto effective = effectiveRollout(a, nowUtc);
    if (!effective) return "an attribute does not read: offered to no machine";
    if (a.rolloutStart && nowUtc < *utcInstant(*a.rolloutStart)) return "starts " + *a.rolloutStart;
    std::string rule = "rollout " + percentText(*effective) + "% today";
    if (a.rolloutStart && a.rolloutPerDay)
        rule += " (" + percentText(a.rollout ? *percentHundredths(*a.rollout) : 10000) + "% from " + *a.rolloutStart +
                ", +" + percentText(*percentHundredths(*a.rolloutPerDay)) + "% a day)";
    return rule;
}

}  // namespace

std::vector<SetupShare> simulateRollout(const std::string& catalogText, int machines, std::int64_t nowUtc,
                                        const std::function<std::string()>& nextId) {
    PugiXmlFactory xml;
    const XmlDocument doc = xml.createDocument();
    if (!doc.loadXML(catalogText)) throw std::runtime_error("not well-formed XML");
    const XmlNode setups = doc.selectSingleNode("catalog/setups");
    if (setups.empty()) throw std::runtime_error("no <catalog>/<setups>: nothing is offered");

    struct Simulated {
        SetupShare share;
        SetupRolloutAttributes attributes;
        MachineRolloutFacts machine;
    };
    std::vector<Simulated> simulated;
    for (const XmlNode& setup : setups.selectNodes("setup")) {
        Simulated s;
        s.attributes = rolloutAttributesOf(setup);
        s.share = {setup.getAttribute("id").value_or("?"), s.attributes.name, s.attributes.channel.value_or("stable"), 0,
                   machines, ruleOf(s.attributes, nowUtc)};
        // Each simulated machine takes exactly the setup's channel, so the share is counted among
        // machines of that channel.
        s.machine.channels = {s.share.channel};
        s.machine.nowUtc = nowUtc;
        simulated.push_back(std::move(s));
    }
    OpenSslDigests digests;
    Utf8Locale locale;
    for (int i = 0; i < machines; ++i) {
        const std::string id = nextId();
        // The bucket depends on the salt decideRollout passes and on this machine's id, so every
        // setup is judged for the same machine.
        const BucketOf bucketOf = [&](const std::string& salt) -> std::optional<int> {
            return rolloutBucket(digests, locale, salt, id);
        };
        for (Simulated& s : simulated)
            if (decideRollout(s.attributes, s.machine, bucketOf).offered) ++s.share.offered;
    }
    std::vector<SetupShare> shares;
    for (Simulated& s : simulated) shares.push_back(std::move(s.share));
    return shares;
}

std::string randomInstallId() {
    // Seeded once per thread from std::random_device; each id then draws two 64-bit halves.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    const std::uint64_t high = generator(), low = generator();
    char text[40];
    // Forces the third group to 4xxx and the fourth group into 8000..BFFF, the random-UUID version
    // and variant layout.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>(high >> 16 & 0xFFFF), static_cast<unsigned>((high & 0x0FFF) | 0x4000),
                  static_cast<unsigned>((low >> 48 & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

std::string shareReport(const std::vector<SetupShare>& shares) {
    std::ostringstream out;
    for (const SetupShare& s : shares) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.2f",
                      s.machines ? 100.0 * s.offered / s.machines : 0.0);
        out << "setup " << s.id << " \"" << s.name << "\": " << percent << "% of " << s.machines << " machines";
        if (s.channel != "stable") out << " taking channel " << s.channel;
        out << " (" << s.rule << ")\n";
    }
    return out.str();
}

}  // namespace zu::tool
