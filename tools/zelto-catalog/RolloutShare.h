#pragma once
// `rollout`: the share of machines each setup of a catalogue reaches at a moment, by the
// control's own rule, over random install ids.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zu::tool {

struct SetupShare {
    std::string id, name;
    std::string channel;    // the setup's; the share is among machines that take it
    int offered = 0;        // of the machines simulated
    int machines = 0;
    std::string rule;       // what decides it: "not staged", "rollout 25% today", "halted"...
};

// One share per setup of `catalogText`, in document order, for `machines` ids made by
// `nextId`, at `nowUtc`, on machines of the standard ring without pins. Throws
// std::runtime_error when the text is not a setups catalogue.
std::vector<SetupShare> simulateRollout(const std::string& catalogText, int machines, std::int64_t nowUtc,
                                        const std::function<std::string()>& nextId);

// A random id in the form the packages write ("{8-4-4-4-12}", upper-case hex).
std::string randomInstallId();

// One line per share: `setup 2 "dic-3.1.msi": 24.87% of 10000 machines (rollout 25% today)`.
std::string shareReport(const std::vector<SetupShare>& shares);

}  // namespace zu::tool
