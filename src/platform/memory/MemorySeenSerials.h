#pragma once
// The serials an account has accepted, kept in memory; `writable` false makes every keep
// fail as a store the account cannot write does.
#include <map>

#include "common/ComError.h"
#include "common/SeenSerials.h"

namespace zu {

struct MemorySeenSerials final : SeenSerials {
    std::map<std::string, SeenCatalogue> kept;
    bool writable = true;

    std::optional<SeenCatalogue> highest(const std::string& scope) override {
        const auto it = kept.find(scope);
        if (it == kept.end()) return std::nullopt;
        return it->second;
    }
    void keep(const std::string& scope, const SeenCatalogue& seen) override {
        if (!writable) throw ComError(hr::accessDenied, "seen serials not writable");
        kept[scope] = seen;
    }
};

}  // namespace zu
