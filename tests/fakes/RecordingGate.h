#pragma once
// Transfer gates as a test sets them: one that allows everything, and one that records the
// host and port of every address it is asked about before it allows it.
#include <string>
#include <vector>

#include "common/TransferGate.h"

namespace zu::test {

struct AllowAllGate final : TransferGate {
    bool allows(const WebAddress&) const override { return true; }
    bool allowsHop(const WebAddress&, const WebAddress&) const override { return true; }
};

struct RecordingGate final : TransferGate {
    mutable std::vector<std::string> asked;  // "host:port" of each address asked about

    bool allows(const WebAddress& target) const override {
        asked.push_back(target.host + ":" + std::to_string(target.port));
        return true;
    }
    bool allowsHop(const WebAddress&, const WebAddress& to) const override { return allows(to); }
};

}  // namespace zu::test
