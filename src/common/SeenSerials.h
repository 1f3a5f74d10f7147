#pragma once
// Port: the highest catalogue serial this account has accepted for each scope, with the
// SHA-256 of the catalogue that carried it. Kept where only the account and the machine's
// administrators can write (the user's own hive, or the machine's for the system account).
#include <cstdint>
#include <optional>
#include <string>

namespace zu {

struct SeenCatalogue {
    std::uint64_t serial = 0;
    std::string sha256;  // 64 lower-case hex digits

    bool operator==(const SeenCatalogue&) const = default;
};

class SeenSerials {
public:
    virtual ~SeenSerials() = default;
    // What was kept for `scope` (a key the core makes: "products", "product:" and the
    // product's name in lower case); nothing when none was, or what was kept is unreadable.
    virtual std::optional<SeenCatalogue> highest(const std::string& scope) = 0;
    // Keeps `seen` for `scope` in place of what was there. Raises ComError when it cannot.
    virtual void keep(const std::string& scope, const SeenCatalogue& seen) = 0;
};

}  // namespace zu
