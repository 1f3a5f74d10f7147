#pragma once
// The serials this account has accepted, in a file of the user's own configuration folder
// ($XDG_CONFIG_HOME/ZeltoUpdate/catalog-serials, else ~/.config/...), readable and
// writable by the user alone. One line per scope: scope, serial and SHA-256, tab-separated.
#include <string>

#include "common/SeenSerials.h"

namespace zu {

class FileSeenSerials final : public SeenSerials {
public:
    // The file in the user's configuration folder.
    FileSeenSerials();
    explicit FileSeenSerials(std::string path) : path_(std::move(path)) {}

    std::optional<SeenCatalogue> highest(const std::string& scope) override;
    void keep(const std::string& scope, const SeenCatalogue& seen) override;

private:
    std::string path_;
};

}  // namespace zu
